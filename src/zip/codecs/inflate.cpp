/*
 * Decodes raw Deflate through zlib, one inflate() call per decode(). The shared read() loop
 * supplies both buffers, consumes what Progress says was used and stops at `ended`.
 */
#include <zlib.h>

#include "zip/codecs/decoders.h"
#include "zip/codecs/library_decoder.h"

namespace zelkon::zip::codecs {

namespace {

class InflateDecoder : public LibraryDecoder {
 public:
  explicit InflateDecoder(ByteStream& input)
      : LibraryDecoder(input, "Deflate") {
    // Negative window bits: raw Deflate, without zlib's header and trailer.
    ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
  }
  ~InflateDecoder() override {
    if (ready_) inflateEnd(&z_);
  }

 private:
  Result<Progress> decode(std::span<const uint8_t> in, std::span<uint8_t> out,
                          bool) override {
    if (!ready_) return out_of_memory();
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z_, Z_NO_FLUSH);
    if (status == Z_MEM_ERROR) return out_of_memory();
    // Z_BUF_ERROR only says that this call could not progress; read() then decides between an
    // early end and damage.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      return damaged();
    }
    // zlib lowers avail_in as it reads: 100 bytes given and 30 left means 70 used.
    return Progress{.used = in.size() - z_.avail_in,
                    .produced = out.size() - z_.avail_out,
                    .ended = status == Z_STREAM_END};
  }

  // Zeroed, so that zalloc and zfree are null and zlib uses its own allocators.
  z_stream z_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<ByteStream> make_inflate_decoder(ByteStream& input) {
  return std::make_unique<InflateDecoder>(input);
}

}  // namespace zelkon::zip::codecs
