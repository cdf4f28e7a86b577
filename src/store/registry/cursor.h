// The steps shared by the readers that check JSON text without building the
// document: each takes a token at a position only when it stands there.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelkon {

// Moves `at` past `c` when `c` stands there.
inline bool take_byte(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// Moves `at` past `word` when it stands there.
inline bool take_word(std::string_view text, size_t& at, std::string_view word) {
  if (text.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

}  // namespace zelkon
