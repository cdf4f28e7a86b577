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

// Parses exactly one JSON value, optionally surrounded by whitespace.
// Refuses a byte-order mark and nesting deeper than JSON_MAX_DEPTH. Errors
// carry the reader's message with line and column of the first fault in the
// text and name no file.
Result<Json> parse_json(std::string_view text);

// No whitespace between tokens.
Result<std::string> to_compact_text(const Json& value);
// Two-space indentation, one member or element per line.
Result<std::string> to_pretty_text(const Json& value);
// As a result is printed: compact, or pretty when `pretty`, and a line feed.
Result<std::string> to_printed_text(const Json& value, bool pretty);

}  // namespace zelkon
