#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkon {
namespace {

// Long ASCII runs are checked a word at a time: a bad byte must be caught at
// every offset within and after such a run, and a good sequence accepted.
TEST(IsValidUtf8, FindsABadByteAnywhereInLongAsciiText) {
  const std::string ascii(37, 'a');
  EXPECT_TRUE(is_valid_utf8(ascii));
  for (size_t at = 0; at <= ascii.size(); ++at) {
    for (const char* bad : {"\xFF", "\x80", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF"}) {
      const std::string text = ascii.substr(0, at) + bad + ascii.substr(at);
      EXPECT_FALSE(is_valid_utf8(text)) << at << " " << ::testing::PrintToString(text);
    }
    for (const char* good : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
      EXPECT_TRUE(is_valid_utf8(ascii.substr(0, at) + good + ascii.substr(at))) << at;
    }
  }
}

}  // namespace
}  // namespace zelkon
