// The pieces of minisign's text formats that its key and signature files
// share: lines that may end in CRLF, and base64 lines of a fixed length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zelkon {

// Line 1 of both files starts so; what follows is not signed.
inline constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";

// The lines of `text`, split at line feeds, each without a final carriage
// return (a file written on Windows). A final line feed ends the last line
// rather than starting an empty one.
std::vector<std::string_view> text_lines(std::string_view text);

// Decodes `line`, which must be exactly the padded base64 (RFC 4648, not
// URL-safe) of `out.size()` bytes; false, with `out` unspecified, for
// anything else.
bool decode_base64(std::string_view line, std::span<uint8_t> out);

// The first `limit` + 1 bytes of the file open at `fd`, or all of it when
// shorter: one byte past the limit shows a file too large to be one of
// these, without reading the rest.
Result<std::string> read_at_most(int fd, size_t limit);

// A minisign key id as minisign shows it: the 8 bytes as one little-endian
// number in 16 upper-case hexadecimal digits.
std::string key_id_text(std::span<const uint8_t, 8> id);

}  // namespace zelkon
