// One trusted key: a publisher's minisign public key as minisign writes it,
// and what the user wrote below it to limit it.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zelkon {

struct TrustedKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> public_key{};
  std::string name;  // the file's name without ".pub"
  std::string file;  // the file's path, for messages
  // From "ids" lines: a word ending in "." admits every id that starts with
  // it, any other word that id alone. Empty: every id.
  std::vector<std::string> ids;
  // From "valid-before YYYY-MM-DD": the key is refused from 00:00 UTC of
  // that day on.
  std::optional<std::string> valid_before;
  time_t expires = 0;  // that moment, when valid_before is set
};

// Reads a key file: lines 1 and 2 as minisign writes a public key, then
// "ids WORD...", "valid-before YYYY-MM-DD", blank and "#" lines. Any other
// line is an error naming `file` and the line. `name` and `file` are kept.
Result<TrustedKey> parse_key_file(std::string_view text, const std::string& name,
                                  const std::string& file);

// Whether the key may sign the widget `id`.
bool key_allows(const TrustedKey& key, std::string_view id);

// Whether the key is refused at `now`.
bool key_expired(const TrustedKey& key, time_t now);

}  // namespace zelkon
