// Little-endian fields of ZIP records. Callers check bounds first: every
// record is read whole into a buffer of known size before it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkon::zip {

inline uint16_t le16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

inline uint32_t le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(le16(b, at)) |
         static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

inline uint64_t le64(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint64_t>(le32(b, at)) |
         static_cast<uint64_t>(le32(b, at + 4)) << 32;
}

}  // namespace zelkon::zip
