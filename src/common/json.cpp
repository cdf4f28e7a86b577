#include "common/json.h"

#include "common/text.h"

namespace zelkon {

namespace {

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// the user needs only the plain words after it.
std::string plain_message(const std::string& what) {
  if (!what.empty() && what[0] == '[') {
    const size_t end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

std::string position_error(std::string_view text, size_t offset,
                           std::string_view what) {
  size_t line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return cat("parse error at line ", line, ", column ", column, ": ", what);
}

// Finds where arrays and objects first nest deeper than the limit, outside
// strings. Returns npos when they never do.
size_t find_excess_nesting(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > JSON_MAX_DEPTH) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::string_view::npos;
}

// The error for a fault the library does not see at `at`, unless the text
// before it already fails: the first fault in the text is the one reported,
// as a reader meeting the text in order would report it.
std::string first_fault(std::string_view text, size_t at, std::string_view what) {
  try {
    const Json before = Json::parse(text.substr(0, at));
  } catch (const Json::parse_error& e) {
    // `byte` counts from 1: an error before `at` comes first.
    if (e.byte <= at) return plain_message(e.what());
  } catch (const Json::exception&) {
  }
  return position_error(text, at, what);
}

Result<std::string> dump(const Json& value, int indent) {
  try {
    return value.dump(indent);
  } catch (const Json::exception& e) {
    return fail(plain_message(e.what()));
  }
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  // The library skips a byte-order mark silently; a registry or manifest
  // that starts with one is not plain JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail(position_error(text, 0, "unexpected byte-order mark"));
  }
  // The library reads a NUL byte outside a string as the end of the input,
  // so "{}\0garbage" would pass as "{}"; no valid text holds one.
  const size_t nul = text.find('\0');
  if (const size_t at = find_excess_nesting(text.substr(0, nul));
      at != std::string_view::npos) {
    return fail(first_fault(text, at, "recursion limit exceeded"));
  }
  if (nul != std::string_view::npos) {
    return fail(first_fault(text, nul,
                            "syntax error while parsing value - unexpected "
                            "character U+0000 (NUL)"));
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& e) {
    return fail(plain_message(e.what()));
  }
}

Result<std::string> to_compact_text(const Json& value) {
  return dump(value, -1);
}

Result<std::string> to_pretty_text(const Json& value) { return dump(value, 2); }

Result<std::string> to_printed_text(const Json& value, bool pretty) {
  auto text = pretty ? to_pretty_text(value) : to_compact_text(value);
  if (text) *text += '\n';
  return text;
}

}  // namespace zelkon
