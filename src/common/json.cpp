#include "common/json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/text.h"

namespace zelkon {

namespace {

// The binary subtype that marks a number kept as written. The parser never
// makes a binary value, so no document read from text holds one otherwise.
constexpr std::uint64_t AS_WRITTEN_SUBTYPE = 0x4E;

bool is_number_as_written(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() &&
         value.get_binary().subtype() == AS_WRITTEN_SUBTYPE;
}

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number_byte(char c) {
  return is_digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// What one pass over the text outside its strings finds.
struct Scan {
  // Where arrays and objects first nest deeper than the limit, or npos.
  size_t excess_nesting = std::string_view::npos;
  // The text of every number, in the order the parser meets them.
  std::vector<std::string_view> numbers;
};

Scan scan(std::string_view text) {
  Scan found;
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
      if (++depth > JSON_MAX_DEPTH) {
        found.excess_nesting = i;
        return found;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == '-' || is_digit(c)) {
      size_t end = i + 1;
      while (end < text.size() && is_number_byte(text[end])) ++end;
      found.numbers.push_back(text.substr(i, end - i));
      i = end - 1;
    }
  }
  return found;
}

// Whether the printer surely gives the number back as written: an integer
// of at most 18 digits without a leading zero fits the library's integer
// and prints as it reads. Anything else needs a look at the printed form.
bool surely_printed_as_written(std::string_view number) {
  const size_t sign = number.starts_with('-') ? 1 : 0;
  const std::string_view digits = number.substr(sign);
  if (digits.empty() || digits.size() > 18) return false;
  for (char c : digits) {
    if (!is_digit(c)) return false;
  }
  return digits[0] != '0' || (digits.size() == 1 && sign == 0);
}

// The library reports a number beyond a double's range without its place:
// the first such number in the text is the one it met.
std::string overflow_error(std::string_view text, const Scan& found,
                           const std::string& what) {
  for (std::string_view number : found.numbers) {
    if (std::isinf(std::strtod(std::string(number).c_str(), nullptr))) {
      return position_error(text, number.data() - text.data(), what);
    }
  }
  return what;
}

bool is_overflow(const Json::exception& e) { return e.id == 406; }

Result<Json> parse_whole(std::string_view text, const Scan& found,
                         NumberText numbers) {
  const bool keep_text =
      numbers == NumberText::AS_WRITTEN &&
      !std::all_of(found.numbers.begin(), found.numbers.end(),
                   surely_printed_as_written);
  try {
    if (!keep_text) return Json::parse(text);
    // The parser hands over every value it reads, numbers in the order of
    // the text; one the printer would change is put back as written.
    size_t next = 0;
    return Json::parse(text, [&](int, Json::parse_event_t event, Json& value) {
      if (event != Json::parse_event_t::value || !value.is_number()) return true;
      if (next == found.numbers.size()) return true;
      const std::string_view written = found.numbers[next++];
      if (!surely_printed_as_written(written) && value.dump() != written) {
        value = number_as_written(written);
      }
      return true;
    });
  } catch (const Json::out_of_range& e) {
    const std::string what = plain_message(e.what());
    return fail(is_overflow(e) ? overflow_error(text, found, what) : what);
  } catch (const Json::exception& e) {
    return fail(plain_message(e.what()));
  }
}

// The error for a fault the library does not see at `at`, unless the text
// before it already fails: the first fault in the text is the one reported,
// as a reader meeting the text in order would report it.
std::string first_fault(std::string_view text, const Scan& found, size_t at,
                        std::string_view what) {
  try {
    const Json before = Json::parse(text.substr(0, at));
  } catch (const Json::parse_error& e) {
    // `byte` counts from 1: an error before `at` comes first.
    if (e.byte <= at) return plain_message(e.what());
  } catch (const Json::out_of_range& e) {
    if (is_overflow(e)) return overflow_error(text, found, plain_message(e.what()));
  } catch (const Json::exception&) {
  }
  return position_error(text, at, what);
}

// The library's own printer, but for numbers kept as written, which print
// as their text. `indent` below zero puts no space between tokens.
class Printer {
 public:
  explicit Printer(int indent) : indent_(indent) {}

  void value(const Json& v, int level) {
    if (v.is_object() && !v.empty()) {
      out_ += '{';
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin()) out_ += ',';
        line(level + 1);
        out_ += Json(it.key()).dump();
        out_ += indent_ < 0 ? ":" : ": ";
        value(it.value(), level + 1);
      }
      line(level);
      out_ += '}';
    } else if (v.is_array() && !v.empty()) {
      out_ += '[';
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (it != v.begin()) out_ += ',';
        line(level + 1);
        value(*it, level + 1);
      }
      line(level);
      out_ += ']';
    } else if (is_number_as_written(v)) {
      const auto& bytes = v.get_binary();
      out_.append(bytes.begin(), bytes.end());
    } else {
      out_ += v.dump();
    }
  }

  std::string take() { return std::move(out_); }

 private:
  void line(int level) {
    if (indent_ < 0) return;
    out_ += '\n';
    out_.append(static_cast<size_t>(level * indent_), ' ');
  }

  int indent_;
  std::string out_;
};

bool holds_number_as_written(const Json& value) {
  if (value.is_structured()) {
    return std::any_of(value.begin(), value.end(), holds_number_as_written);
  }
  return is_number_as_written(value);
}

// The library escapes the C0 controls in strings but writes the C1 controls
// (U+0080 to U+009F) as they are, and an 8-bit terminal takes each as ESC
// and a letter. The printed text is valid UTF-8, where 0xC2 only ever starts
// a character, so each C1 control is 0xC2 and a byte from 0x80 to 0x9F, and
// only inside a string. Text without 0xC2 comes back untouched.
std::string escape_c1_controls(std::string text) {
  size_t at = text.find('\xC2');
  if (at == std::string::npos) return text;
  std::string out(text, 0, at);
  for (; at < text.size(); ++at) {
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (text[at] == '\xC2' && next >= 0x80 && next <= 0x9F) {
      constexpr char HEX[] = "0123456789abcdef";
      out += "\\u00";
      out += HEX[next >> 4];
      out += HEX[next & 0xF];
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

Result<std::string> dump(const Json& value, int indent) {
  try {
    // The library's printer is the faster one; a document without numbers
    // kept as written prints the same through either.
    if (!holds_number_as_written(value)) {
      return escape_c1_controls(value.dump(indent));
    }
    Printer printer(indent);
    printer.value(value, 0);
    return escape_c1_controls(printer.take());
  } catch (const Json::exception& e) {
    return fail(plain_message(e.what()));
  }
}

}  // namespace

Json number_as_written(std::string_view text) {
  return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end()),
                      AS_WRITTEN_SUBTYPE);
}

Result<Json> parse_json(std::string_view text, NumberText numbers) {
  // The library skips a byte-order mark silently; a registry or manifest
  // that starts with one is not plain JSON text.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail(position_error(text, 0, "unexpected byte-order mark"));
  }
  // The library reads a NUL byte outside a string as the end of the input,
  // so "{}\0garbage" would pass as "{}"; no valid text holds one.
  const size_t nul = text.find('\0');
  const Scan found = scan(text.substr(0, nul));
  if (found.excess_nesting != std::string_view::npos) {
    return fail(first_fault(text, found, found.excess_nesting,
                            "recursion limit exceeded"));
  }
  if (nul != std::string_view::npos) {
    return fail(first_fault(text, found, nul,
                            "syntax error while parsing value - unexpected "
                            "character U+0000 (NUL)"));
  }
  return parse_whole(text, found, numbers);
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
