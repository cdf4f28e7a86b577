// UTF-8 checks and the lossy decoding used for names that are not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every maximal ill-formed subpart replaced by U+FFFD (the
// Unicode Standard's recommended practice), so FF FF gives two replacements.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zelkon
