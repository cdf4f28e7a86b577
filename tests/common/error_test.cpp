#include "common/error.h"

#include <gtest/gtest.h>

namespace zelkon {
namespace {

Error chain(std::initializer_list<const char*> messages) {
  // Builds outermost-first: {"a", "b", "c"} is a caused by b caused by c.
  std::vector<const char*> m(messages);
  Error e{m.back(), nullptr};
  for (size_t i = m.size() - 1; i-- > 0;) e = e.wrap(m[i]);
  return e;
}

TEST(ErrorReport, LayoutByNumberOfCauses) {
  struct Case {
    Error error;
    const char* report;
  } cases[] = {
      {chain({"widget is not installed"}), "Error: widget is not installed\n"},
      {chain({"missing manifest.json in w", "No such file (os error 2)"}),
       "Error: missing manifest.json in w\n\nCaused by:\n"
       "    No such file (os error 2)\n"},
      {chain({"top", "first\nsecond line", "deepest"}),
       "Error: top\n\nCaused by:\n"
       "    0: first\n       second line\n"
       "    1: deepest\n"},
      {chain({"top", "one line\nand more"}),
       "Error: top\n\nCaused by:\n    one line\n    and more\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_report(c.error), c.report);
  }
}

// Messages carry names from outside: nothing in them reaches the terminal
// as a control, while the line feeds of our own messages still break lines.
TEST(ErrorReport, ControlsInMessagesAreShownEscaped) {
  struct Case {
    Error error;
    const char* report;
  } cases[] = {
      {chain({"the folder \x1b[2J holds one"}), "Error: the folder \\x1b[2J holds one\n"},
      {chain({"top", "CRC-32 mismatch in \x1b]0;t\x07 f"}),
       "Error: top\n\nCaused by:\n    CRC-32 mismatch in \\x1b]0;t\\x07 f\n"},
      // An 8-bit CSI (U+009B), DEL and bytes that are not UTF-8.
      {chain({"version 1.0.0\xC2\x9B" "2J", "a\x7F\xFF\xFE"}),
       "Error: version 1.0.0\\u009b2J\n\nCaused by:\n    a\\x7f\\xff\\xfe\n"},
      {chain({"top", "first\x1b\nsecond\r", "deepest"}),
       "Error: top\n\nCaused by:\n"
       "    0: first\\x1b\n       second\\x0d\n"
       "    1: deepest\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_report(c.error), c.report);
  }
}

TEST(ErrorReport, OsErrorCarriesSystemTextAndNumber) {
  EXPECT_EQ(os_error(20).message, "Not a directory (os error 20)");
  EXPECT_EQ(os_error(2).message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelkon
