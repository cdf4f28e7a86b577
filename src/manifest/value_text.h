// Manifest values as a refusal shows them: short, and with whatever a
// terminal would act on escaped, since the manifest comes from outside.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"

namespace zelkon {

// `text` in double quotes, cut to its first 60 bytes (at a character's
// start) with "…" after a cut, and escaped by printable().
std::string quoted_text(std::string_view text);

// A member's value: a string quoted, a number, boolean or null as JSON
// writes it, an array or object by its kind alone ("an array").
std::string shown_value(const Json& value);

}  // namespace zelkon
