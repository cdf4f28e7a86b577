// CRC-32 as ZIP uses it (zlib's polynomial and conditioning).
#pragma once

#include <cstdint>
#include <span>

namespace zelkon::zip {

// The CRC-32 of everything passed so far, given the value for what came
// before (0 at the start) and the next bytes.
uint32_t crc32_update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace zelkon::zip
