// The extra-field block of a ZIP header: a sequence of (id, size, data).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "zip/le_bytes.h"

namespace zelkon::zip {

inline constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;
inline constexpr uint16_t UNICODE_PATH_EXTRA_ID = 0x7075;

// The data of the first field with `id`. A field whose declared size runs
// past the block ends the search: what follows cannot be trusted.
inline std::optional<std::span<const uint8_t>> find_extra_field(
    std::span<const uint8_t> extra, uint16_t id) {
  size_t at = 0;
  while (extra.size() - at >= 4) {
    const uint16_t field_id = le16(extra, at);
    const size_t size = le16(extra, at + 2);
    at += 4;
    if (size > extra.size() - at) return std::nullopt;
    if (field_id == id) return extra.subspan(at, size);
    at += size;
  }
  return std::nullopt;
}

}  // namespace zelkon::zip
