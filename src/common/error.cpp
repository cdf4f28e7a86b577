#include "common/error.h"

#include "common/printable.h"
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
// Messages carry names from outside (paths, archive entries, manifest
// values), so each line is shown through printable(): nothing in them
// reaches the terminal as a control. Our own messages break lines with line
// feeds, which stay; a name that holds one has it escaped where it enters
// the message.
void append_indented(std::string& out, std::string_view message,
                     size_t indent) {
  for (size_t start = 0;;) {
    const size_t end = message.find('\n', start);
    out += printable(message.substr(start, end - start));
    if (end == std::string_view::npos) break;
    out += '\n';
    out.append(indent, ' ');
    start = end + 1;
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
