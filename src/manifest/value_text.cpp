#include "manifest/value_text.h"

#include "common/printable.h"
#include "common/text.h"

namespace zelkon {

namespace {

// Long enough for any id, version or path a person types; a value longer
// than this is a mistake that its start is enough to find.
constexpr size_t MOST_SHOWN_BYTES = 60;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string quoted_text(std::string_view text) {
  if (text.size() <= MOST_SHOWN_BYTES) return cat("\"", printable(text), "\"");
  size_t cut = MOST_SHOWN_BYTES;
  while (cut > 0 && is_continuation_byte(text[cut])) --cut;
  return cat("\"", printable(text.substr(0, cut)), "\xE2\x80\xA6\"");
}

std::string shown_value(const Json& value) {
  if (value.is_string()) return quoted_text(value.get_ref<const std::string&>());
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  // A number, boolean or null: short, and plain ASCII.
  return value.dump();
}

}  // namespace zelkon
