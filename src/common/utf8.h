// UTF-8 checks and the lossy decoding used for names that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelkon {

bool is_valid_utf8(std::string_view bytes);

// The length of the well-formed sequence that starts at `at`, or 0 where
// none does.
size_t utf8_sequence_length(std::string_view bytes, size_t at);

// `bytes` with every maximal ill-formed subpart replaced by U+FFFD (the
// Unicode Standard's recommended practice), so FF FF gives two replacements.
std::string utf8_lossy(std::string_view bytes);

}  // namespace zelkon
