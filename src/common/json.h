// The generic JSON document model and its text forms.
//
// Objects are std::map based, so members iterate (and print) in ascending
// byte order of their keys; a key repeated in input keeps its last value.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.h"

namespace zelkon {

using Json = nlohmann::json;

// How deep arrays and objects may nest in any JSON text zelkon reads.
inline constexpr int JSON_MAX_DEPTH = 128;

// How parse_json reads a number whose text the printer would not give back
// as written (1.50, 1E2, -0, 123456789012345678901): as the nearest value of
// the library's number types, or kept as written, so that a document read
// and printed again keeps every number's text. A number kept as written is
// none of the library's number types: callers that read numbers ask for
// VALUE.
enum class NumberText { VALUE, AS_WRITTEN };

// Parses exactly one JSON value, optionally surrounded by whitespace.
// Refuses a byte-order mark, nesting deeper than JSON_MAX_DEPTH and a
// number beyond the range of a double. Errors carry the reader's message
// with line and column of the first fault in the text and name no file.
Result<Json> parse_json(std::string_view text,
                        NumberText numbers = NumberText::VALUE);

// A number held as its text, as parse_json keeps it under AS_WRITTEN.
// REQUIRES: `text` is a JSON number.
Json number_as_written(std::string_view text);

// The text forms escape in strings every control character, C1 (U+0080 to
// U+009F) as well as C0, so that no string printed reaches a terminal as
// something it acts on.
//
// No whitespace between tokens.
Result<std::string> to_compact_text(const Json& value);
// Two-space indentation, one member or element per line.
Result<std::string> to_pretty_text(const Json& value);
// As a result is printed: compact, or pretty when `pretty`, and a line feed.
Result<std::string> to_printed_text(const Json& value, bool pretty);

}  // namespace zelkon
