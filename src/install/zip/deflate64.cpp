/*
 * Supplies a Deflate64 decoder that can always be made but whose reads fail, so a caller meets the
 * error at its first read.
 */
#include "install/zip/deflate64.h"

namespace zelkon::zip {

namespace {
class Unavailable : public ByteStream {
 public:
  Result<size_t> read(std::span<uint8_t>) override {
    return fail("Deflate64 decoding is not available yet");
  }
};
}  // namespace

std::unique_ptr<ByteStream> make_deflate64_decoder(ByteStream&) {
  return std::make_unique<Unavailable>();
}

}  // namespace zelkon::zip
