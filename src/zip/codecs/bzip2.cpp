/*
 * Decodes a bzip2 stream through libbz2. The base class's read() calls decode() with buffered
 * input and output room until bytes come out, the stream ends or an error stops it; bz_ carries
 * the library's state between calls.
 */
#include <bzlib.h>

#include "zip/codecs/decoders.h"
#include "zip/codecs/library_decoder.h"

namespace zelkon::zip::codecs {

namespace {

class Bzip2Decoder : public LibraryDecoder {
 public:
  explicit Bzip2Decoder(ByteStream& input) : LibraryDecoder(input, "BZIP2") {
    ready_ = BZ2_bzDecompressInit(&bz_, 0, 0) == BZ_OK;
  }
  ~Bzip2Decoder() override {
    if (ready_) BZ2_bzDecompressEnd(&bz_);
  }

 private:
  Result<Progress> decode(std::span<const uint8_t> in, std::span<uint8_t> out,
                          bool) override {
    // The constructor has no way to return an error, so a failed setup surfaces here.
    if (!ready_) return out_of_memory();
    bz_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    bz_.avail_in = static_cast<unsigned>(in.size());
    bz_.next_out = reinterpret_cast<char*>(out.data());
    bz_.avail_out = static_cast<unsigned>(out.size());
    const int status = BZ2_bzDecompress(&bz_);
    if (status == BZ_MEM_ERROR) return out_of_memory();
    // Truncated data also give BZ_OK, with nothing used or produced; read() then reports the early
    // end.
    if (status != BZ_OK && status != BZ_STREAM_END) return damaged();
    return Progress{.used = in.size() - bz_.avail_in,
                    .produced = out.size() - bz_.avail_out,
                    .ended = status == BZ_STREAM_END};
  }

  bz_stream bz_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<ByteStream> make_bzip2_decoder(ByteStream& input) {
  return std::make_unique<Bzip2Decoder>(input);
}

}  // namespace zelkon::zip::codecs
