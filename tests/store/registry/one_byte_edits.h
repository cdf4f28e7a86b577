// Every text one byte away from a given one, for the tests that hold a
// fast path to the general one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"

namespace zelkon::testing {

// The valid UTF-8 texts (others are refused before any parsing) that
// differ from `text` by one deleted byte, or by one byte of `bytes`
// replacing a byte or inserted anywhere.
inline std::vector<std::string> one_byte_edits(const std::string& text,
                                               std::string_view bytes) {
  std::vector<std::string> edits;
  const auto keep = [&](std::string edit) {
    if (edit != text && is_valid_utf8(edit)) edits.push_back(std::move(edit));
  };
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at < text.size()) keep(std::string(text).erase(at, 1));
    for (char b : bytes) {
      if (at < text.size()) {
        std::string replaced = text;
        replaced[at] = b;
        keep(std::move(replaced));
      }
      keep(std::string(text).insert(at, 1, b));
    }
  }
  return edits;
}

}  // namespace zelkon::testing
