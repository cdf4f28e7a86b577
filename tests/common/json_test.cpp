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

// A number beyond a double's range is refused where it stands, and the
// first fault in the text still comes first.
TEST(ParseJson, ANumberTooLargeIsRefusedWithItsPlace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"a\": 1e400}",
       "parse error at line 1, column 7: number overflow parsing '1e400'"},
      {"[1,\n -1" + std::string(400, '0') + "]",
       "parse error at line 2, column 2: number overflow parsing '-1" +
           std::string(400, '0') + "'"},
      {"[1e-9, 1e400, " + deep(129) + "]",
       "parse error at line 1, column 8: number overflow parsing '1e400'"},
      {"[tru, 1e400]",
       "parse error at line 1, column 5: syntax error while parsing value - "
       "invalid literal; last read: '[tru,'"},
  };
  for (NumberText numbers : {NumberText::VALUE, NumberText::AS_WRITTEN}) {
    for (const auto& [text, message] : cases) {
      auto parsed = parse_json(text, numbers);
      ASSERT_FALSE(parsed) << text;
      EXPECT_EQ(parsed.error().message, message) << text;
    }
  }
}

// Read AS_WRITTEN, every number prints as it was written, in both forms;
// read as VALUE, as the nearest value. Numbers the printer gives back as
// they are stay numbers either way.
TEST(ParseJson, NumbersKeepTheirTextWhenAskedTo) {
  const std::string written =
      R"({"a":[123456789012345678901,-0,1.50,1E2,1e-400,-0.0,0.1,1.0,)"
      R"(18446744073709551615,-9223372036854775808,12,{"b":2.50}]})";
  auto kept = parse_json(written, NumberText::AS_WRITTEN);
  ASSERT_TRUE(kept);
  EXPECT_EQ(to_compact_text(*kept), written);
  EXPECT_EQ(to_pretty_text((*kept)["a"][11]), "{\n  \"b\": 2.50\n}");
  EXPECT_EQ(to_pretty_text(Json::array({(*kept)["a"][1], (*kept)["a"][2]})),
            "[\n  -0,\n  1.50\n]");
  for (int i : {5, 6, 7, 8, 9, 10}) EXPECT_TRUE((*kept)["a"][i].is_number()) << i;
  EXPECT_FALSE((*kept)["a"][0].is_number());

  auto valued = parse_json(written);
  ASSERT_TRUE(valued);
  EXPECT_EQ(to_compact_text(*valued),
            R"({"a":[1.2345678901234568e+20,0,1.5,100.0,0.0,-0.0,0.1,1.0,)"
            R"(18446744073709551615,-9223372036854775808,12,{"b":2.5}]})");
  EXPECT_EQ(*parse_json("[1.50]", NumberText::AS_WRITTEN),
            Json::array({number_as_written("1.50")}));
}

// Numbers kept as written aside, a document prints as the library prints
// it: spacing, empty containers, escapes and the order of members. Each
// document holds one such number, which the library's form shows as 12.
TEST(ToText, PrintsAsTheLibraryDoes) {
  const Json documents[] = {
      Json::parse(R"({"z":[],"a":{},"m":[{},[[]],{"k":null}],"é\u0001\"\\":"\t\u007f"})"),
      Json::array({true, false, nullptr, -1, 0.5, 1e300, "x"}),
      Json::object(),
      Json::array(),
  };
  for (const Json& document : documents) {
    Json kept = document, plain = document;
    if (document.is_object()) {
      kept["n"] = number_as_written("12");
      plain["n"] = 12;
    } else {
      kept.push_back(number_as_written("12"));
      plain.push_back(12);
    }
    EXPECT_EQ(to_compact_text(kept), plain.dump()) << plain.dump();
    EXPECT_EQ(to_pretty_text(kept), plain.dump(2)) << plain.dump();
  }
  for (const Json& invalid :
       {Json::array({std::string("\xFF")}),
        Json::array({std::string("\xFF"), number_as_written("1")})}) {
    auto text = to_compact_text(invalid);
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().message.find("invalid UTF-8"), std::string::npos)
        << text.error().message;
  }
}

// The C1 controls (U+0080 to U+009F), which an 8-bit terminal takes as ESC
// and a letter, are escaped as the C0 ones are, in keys and values, in both
// forms and with numbers kept as written; the characters around them, and
// U+00A0 just above them, are not.
TEST(ToText, EscapesTheC1ControlsAsWell) {
  const Json document = {{"k\xC2\x80", "a\xC2\x9B" "2J\xC2\x9F\xC2\xA0\xC3\xA9"}};
  EXPECT_EQ(to_compact_text(document), R"({"k\u0080":"a\u009b2J\u009f)"
                                       "\xC2\xA0\xC3\xA9\"}");
  EXPECT_EQ(to_pretty_text(document), "{\n  \"k\\u0080\": \"a\\u009b2J\\u009f\xC2\xA0\xC3\xA9\"\n}");
  Json kept = document;
  kept["n"] = number_as_written("1.50");
  EXPECT_EQ(to_compact_text(kept), R"({"k\u0080":"a\u009b2J\u009f)"
                                   "\xC2\xA0\xC3\xA9\",\"n\":1.50}");
  // What is escaped reads back as it was.
  EXPECT_EQ(parse_json(*to_compact_text(document)), document);
}

}  // namespace
}  // namespace zelkon
