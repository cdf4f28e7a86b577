// Entry names as text: ZIP stores bytes in one of two encodings, and may
// carry a UTF-8 version of a legacy name in an extra field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zelkon::zip {

// The UTF-8 name of an entry whose header holds the name bytes `raw`, the
// general-purpose `flags` and the extra-field block `extra`.
std::string decode_entry_name(std::string_view raw, uint16_t flags,
                              std::span<const uint8_t> extra);

}  // namespace zelkon::zip
