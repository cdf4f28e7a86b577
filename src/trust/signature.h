// A publisher's signature as minisign writes it beside the file it signs
// (FILE.minisig), in the one form zelkon accepts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zelkon {

// A signature file is four short lines; anything larger is not one, and is
// not read past this size.
inline constexpr size_t SIGNATURE_FILE_LIMIT = 16 * 1024;

// The longest trusted comment minisign itself writes and reads; a longer
// one would be a signature that `minisign -V` refuses.
inline constexpr size_t TRUSTED_COMMENT_LIMIT = 4077;

// The hashed form (algorithm "ED"): `signature` is Ed25519 over the
// BLAKE2b-512 of the file, and `global_signature` Ed25519 over `signature`
// followed by `trusted_comment`, both by the key `key_id`.
struct Signature {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};
};

// Reads the text of a signature file. Refuses the legacy form ("Ed", which
// signs the file itself): the algorithm is not signed, so an "ED" signature
// of a file F would pass as an "Ed" signature of a file holding the hash of
// F. The error says what is wrong, for a line under the file's name.
Result<Signature> parse_signature(std::string_view text);

// The widget that a trusted comment names in its field
// "zelkon-widget:ID@VERSION"; the comment's fields are separated by tabs.
struct WidgetClaim {
  std::string id;
  std::string version;
};

// The claim of `comment`, or nullopt when no field names a widget. A field
// without "@", or two such fields, is an error: such a comment says nothing
// clear about what was signed.
Result<std::optional<WidgetClaim>> widget_claim(std::string_view comment);

}  // namespace zelkon
