#include "manifest/rules.h"

#include <algorithm>

#include "common/text.h"
#include "manifest/value_text.h"

namespace zelkon {

namespace {

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// C0 controls, NUL among them, and DEL.
bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// A C1 control (U+0080 to U+009F), which an 8-bit terminal takes as ESC
// and a letter, in text known to be UTF-8: there each is 0xC2 and a byte
// from 0x80 to 0x9F.
bool has_c1_control(std::string_view text) {
  for (size_t at = text.find('\xC2'); at != std::string_view::npos;
       at = text.find('\xC2', at + 1)) {
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (next >= 0x80 && next <= 0x9F) return true;
  }
  return false;
}

// The character that starts at `at`: one byte, or a whole UTF-8 sequence.
std::string_view character_at(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return text.substr(at, length);
}

constexpr const char* ONLY_THREE_NUMBERS = "only MAJOR.MINOR.PATCH, such as \"1.0.0\"";

// A version split at its full stops.
size_t count_parts(std::string_view version) {
  return static_cast<size_t>(std::ranges::count(version, '.')) + 1;
}

// The first part that is empty or does not start with a digit, described.
std::string part_fault(std::string_view version) {
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot - start);
    if (part.empty()) return "has an empty part";
    if (!is_ascii_digit(part.front())) {
      return cat("has a part that starts with ", quoted_text(part.substr(0, 1)),
                 ", not a digit");
    }
    if (dot == std::string_view::npos) return "";
    start = dot + 1;
  }
}

}  // namespace

bool is_reverse_domain_id(std::string_view id) { return id_fault(id).empty(); }

std::string id_fault(std::string_view id) {
  const std::string shown = cat("id ", quoted_text(id));
  if (id == "." || id == "..") {
    return cat(shown, " is not a name: ids are reverse-domain names such as "
                      "\"org.example.clock\"");
  }
  if (std::ranges::any_of(id, is_upper)) {
    return cat(shown, " has upper-case letters: ids are lower case");
  }
  if (auto bad = std::ranges::find_if_not(id, is_id_char); bad != id.end()) {
    return cat(shown, " has ", quoted_text(character_at(id, bad - id.begin())),
               ": ids have only a-z, 0-9, \".\", \"-\" and \"_\"");
  }
  if (id.find('.') == std::string_view::npos) {
    return cat(shown, " has no \".\": ids are reverse-domain names such as "
                      "\"org.example.clock\"");
  }
  return "";
}

bool is_semantic_version(std::string_view version) {
  return version_fault(version).empty();
}

std::string version_fault(std::string_view version) {
  const std::string shown = cat("version ", quoted_text(version));
  // Each version is a directory of the store.
  if (version.find('/') != std::string_view::npos) {
    return cat(shown, " has \"/\": a version names a directory");
  }
  if (std::ranges::any_of(version, is_control) || has_c1_control(version)) {
    return cat(shown, " has a control character: a version names a directory");
  }
  if (version.empty()) return cat(shown, " is empty: ", ONLY_THREE_NUMBERS);
  if (const size_t parts = count_parts(version); parts != 3) {
    // 2.0.0-beta.1: a suffix with a full stop of its own.
    if (parts > 3 && version.find('-') != std::string_view::npos) {
      return cat(shown, " has a pre-release part: only MAJOR.MINOR.PATCH");
    }
    if (parts > 3 && version.find('+') != std::string_view::npos) {
      return cat(shown, " has a build part: only MAJOR.MINOR.PATCH");
    }
    return cat(shown, " has ", parts, " parts: ", ONLY_THREE_NUMBERS);
  }
  if (version.starts_with('v') || version.starts_with('V')) {
    return cat(shown, " starts with ", quoted_text(version.substr(0, 1)),
               ": write the numbers alone, such as ", quoted_text(version.substr(1)));
  }
  if (std::string fault = part_fault(version); !fault.empty()) {
    return cat(shown, " ", fault, ": ", ONLY_THREE_NUMBERS);
  }
  return "";
}

}  // namespace zelkon
