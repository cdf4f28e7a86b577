// What an operation gives the entry to print.
#pragma once

#include <variant>

#include "common/file_bytes.h"
#include "common/json.h"

namespace zelkon {

// Text in the very form the entry prints, line feed included: a command
// that can form its output faster than building the document gives this.
struct PrintedText {
  FileBytes bytes;
};

// A document to print as JSON, or text already printed. A type of its own,
// not an alias, so that the parser's row can name it without knowing it.
struct Output : std::variant<Json, PrintedText> {
  using variant::variant;
};

}  // namespace zelkon
