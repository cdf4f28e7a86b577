// libFuzzer target: one decoder over raw bytes, read the way extraction
// reads an entry (through the size and CRC checks).
//
// Input layout: byte 0 picks the method, byte 1 holds the general-purpose
// flags' low byte (bit 1: LZMA end marker), bytes 2-5 the declared size
// (little-endian, folded below 1 MiB so one input stays quick), the rest is
// the compressed data.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "zip/entry_reader.h"
#include "zip/methods.h"

namespace {

using namespace zelkon;
using namespace zelkon::zip;

constexpr std::array<uint16_t, 8> METHODS = {STORED, DEFLATE,   DEFLATE64, BZIP2,
                                             LZMA,   ZSTANDARD, XZ,        PPMD};
constexpr uint32_t MAX_DECLARED = 1u << 20;

class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  Result<size_t> read(std::span<uint8_t> buffer) override {
    const size_t n = std::min(buffer.size(), bytes_.size());
    std::copy_n(bytes_.begin(), n, buffer.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint16_t method = METHODS[data[0] % METHODS.size()];
  const uint16_t flags = data[1];
  const uint32_t declared =
      (data[2] | data[3] << 8 | data[4] << 16 | uint32_t{data[5]} << 24) %
      MAX_DECLARED;
  auto compressed = std::make_unique<MemoryStream>(
      std::span<const uint8_t>(data + 6, size - 6));
  auto decoder = make_decoder(method, flags, declared, *compressed);
  if (!decoder) return 0;
  EntryReader reader(std::move(compressed), std::move(*decoder),
                     DataPromise{"fuzz", declared, 0});
  std::array<uint8_t, 16384> buffer;
  for (;;) {
    auto n = reader.read(buffer);
    if (!n || *n == 0) return 0;
  }
}
