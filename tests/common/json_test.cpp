#include "common/json.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkon {
namespace {

std::string deep(int levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// The first fault in the text is the one reported, whichever kind it is:
// a syntax error before the nesting runs too deep, or before a NUL, wins.
TEST(ParseJson, ReportsTheFirstFaultInTheText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"a": tru, "b": )" + deep(129) + "}",
       "parse error at line 1, column 10: syntax error while parsing value - "
       "invalid literal; last read: '\"a\": tru,'"},
      // The object is the first level of 129.
      {R"({"b": )" + deep(128) + R"(, "a": tru})",
       "parse error at line 1, column 134: recursion limit exceeded"},
      {"[1,\n2,]" + std::string(1, '\0'),
       "parse error at line 2, column 3: syntax error while parsing value - "
       "unexpected ']'; expected '[', '{', or a literal"},
      {"[1," + std::string(1, '\0') + "]",
       "parse error at line 1, column 4: syntax error while parsing value - "
       "unexpected character U+0000 (NUL)"},
      {deep(129), "parse error at line 1, column 129: recursion limit exceeded"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, message) << text;
  }
  EXPECT_TRUE(parse_json(deep(JSON_MAX_DEPTH)));
}

}  // namespace
}  // namespace zelkon
