// Case-insensitive matching for search.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

// `text` with the full Unicode lower-case mapping, the same in every locale:
// U+0130 becomes "i" and U+0307, and a capital sigma that ends a word
// becomes a final sigma. Bytes that are not UTF-8 are copied unchanged.
std::string lowercase(std::string_view text);

}  // namespace zelkon
