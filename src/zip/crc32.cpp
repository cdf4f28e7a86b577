#include "zip/crc32.h"

#include <zlib.h>

#include <algorithm>

namespace zelkon::zip {

uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes) {
  // zlib takes a 32-bit length; feed larger spans in pieces.
  constexpr size_t PIECE = 1u << 30;
  uLong value = crc;
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), PIECE);
    value = ::crc32(value, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace zelkon::zip
