#include "common/error.h"

#include "common/text.h"

#include <cstring>
#include <vector>

namespace zelkon {

Error Error::wrap(std::string outer) const {
  return Error{std::move(outer), std::make_shared<const Error>(*this)};
}

Error os_error(int errnum) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in `buffer`.
  const char* text = strerror_r(errnum, buffer, sizeof buffer);
  return Error{cat(text, " (os error ", errnum, ")"), nullptr};
}

namespace {

// Appends `message`, indenting every line after the first by `indent` spaces.
void append_indented(std::string& out, const std::string& message,
                     size_t indent) {
  for (char c : message) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  out += '\n';
}

}  // namespace

std::string format_report(const Error& error) {
  std::string out = "Error: ";
  append_indented(out, error.message, 0);
  std::vector<const Error*> causes;
  for (const Error* c = error.cause.get(); c; c = c->cause.get()) {
    causes.push_back(c);
  }
  if (causes.empty()) return out;
  out += "\nCaused by:\n";
  if (causes.size() == 1) {
    out += "    ";
    append_indented(out, causes[0]->message, 4);
    return out;
  }
  for (size_t i = 0; i < causes.size(); ++i) {
    const std::string index = std::to_string(i);
    out.append(index.size() < 5 ? 5 - index.size() : 0, ' ');
    out += index + ": ";
    append_indented(out, causes[i]->message, 7);
  }
  return out;
}

}  // namespace zelkon
