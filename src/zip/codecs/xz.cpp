/*
 * Decodes a single .xz stream through liblzma under a memory limit; the constructor sets the
 * decoder up and lzma_step() makes each call.
 */
#include <lzma.h>

#include "zip/codecs/decoders.h"
#include "zip/codecs/library_decoder.h"
#include "zip/codecs/lzma_step.h"

namespace zelkon::zip::codecs {

namespace {

class XzDecoder : public LibraryDecoder {
 public:
  explicit XzDecoder(ByteStream& input) : LibraryDecoder(input, "XZ") {
    // With flags 0 liblzma reports the end after the first stream. The status is kept for
    // decode(), since a constructor cannot return it.
    started_ = lzma_stream_decoder(&strm_, XZ_MEMORY_LIMIT, 0);
  }
  ~XzDecoder() override { lzma_end(&strm_); }

 private:
  Result<Progress> decode(std::span<const uint8_t> in, std::span<uint8_t> out,
                          bool last) override {
    if (auto r = check_lzma_status(started_, method()); !r) return fail(r.error());
    return lzma_step(strm_, in, out, last, method());
  }

  lzma_stream strm_ = LZMA_STREAM_INIT;
  lzma_ret started_;
};

}  // namespace

std::unique_ptr<ByteStream> make_xz_decoder(ByteStream& input) {
  return std::make_unique<XzDecoder>(input);
}

}  // namespace zelkon::zip::codecs
