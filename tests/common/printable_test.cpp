#include "common/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkon {
namespace {

TEST(Printable, EscapesWhatATerminalWouldActOnAndNothingElse) {
  struct Case {
    std::string text, shown;
  };
  const Case cases[] = {
      {"org.example.clock", "org.example.clock"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a\\b", "a\\b"},
      {"\x1b[2J", "\\x1b[2J"},
      {"x\x1b]0;title\x07y", "x\\x1b]0;title\\x07y"},
      {"line\nError: forged", "line\\x0aError: forged"},
      {"tab\there\r", "tab\\x09here\\x0d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      // C1 controls: U+009B is an 8-bit CSI, U+0085 a next-line.
      {"1.0.0\xC2\x9B" "2J", "1.0.0\\u009b2J"},
      {"\xC2\x85\xC2\x80\xC2\x9F\xC2\xA0", "\\u0085\\u0080\\u009f\xC2\xA0"},
      // Bidirectional overrides reorder what follows them on screen.
      {"abc\xE2\x80\xAE" "fdp.exe", "abc\\u202efdp.exe"},
      {"\xE2\x81\xA6x\xE2\x81\xA9\xE2\x80\xAA", "\\u2066x\\u2069\\u202a"},
      // Ill-formed UTF-8, byte by byte.
      {"\xFF\xFE", "\\xff\\xfe"},
      {"bad\xC3", "bad\\xc3"},
      {"\xE2\x82(", "\\xe2\\x82("},
      {"\xC0\xAF", "\\xc0\\xaf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printable(c.text), c.shown) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace zelkon
