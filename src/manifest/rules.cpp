#include "manifest/rules.h"

#include <algorithm>

namespace zelkon {

namespace {

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// C0 controls, NUL among them, and DEL.
bool is_control(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

}  // namespace

bool is_reverse_domain_id(std::string_view id) {
  if (id == "." || id == "..") return false;
  return id.find('.') != std::string_view::npos &&
         std::ranges::all_of(id, is_id_char);
}

bool is_semantic_version(std::string_view version) {
  if (version.find('/') != std::string_view::npos ||
      std::ranges::any_of(version, is_control)) {
    return false;
  }
  int parts = 0;
  size_t start = 0;
  for (;;) {
    const size_t dot = version.find('.', start);
    const std::string_view part = version.substr(start, dot - start);
    if (part.empty() || !is_ascii_digit(part.front())) return false;
    ++parts;
    if (dot == std::string_view::npos) return parts == 3;
    start = dot + 1;
  }
}

}  // namespace zelkon
