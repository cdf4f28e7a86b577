/*
 * Checks scan_member, which looks for one top-level member in JSON text and either gives the
 * member's own text (FOUND), says there is none (ABSENT) or declines to answer (UNSURE). The first
 * test pins the outcome for chosen texts. The second puts altered registry texts to both the scan
 * and parse_json and demands agreement wherever the scan answers; its final count keeps a scan
 * that declines everything from passing.
 */
#include "store/registry/member.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json.h"

namespace zelkon {
namespace {

constexpr auto FOUND = MemberScan::FOUND;
constexpr auto ABSENT = MemberScan::ABSENT;
constexpr auto UNSURE = MemberScan::UNSURE;

// The value is compared as raw text: a found member must come back byte for byte, inner spaces
// included, and the other outcomes must leave it empty. When the key occurs twice the later one
// counts. Depth includes the outer object, so 127 brackets inside it make 128 levels and are still
// answered, while 200 are declined.
TEST(ScanMember, AnswersOnlyForTextItCanVouchFor) {
  struct Case {
    std::string text;
    MemberScan::Outcome outcome;
    std::string value;
  } cases[] = {
      {R"({"a.b": {"active": "1.0.0", "versions": []}})", FOUND,
       R"({"active": "1.0.0", "versions": []})"},
      {" \n{\"x\":1,\r\n\t\"a.b\" : null } \n", FOUND, "null"},
      {R"({"a.b":1,"c":[true,false,null,-0,12.5,"\"\\\/\b\f\n\r\t\u00e9"],"a.b":{"k":"é"}})",
       FOUND, R"({"k":"é"})"},
      {R"({})", ABSENT, ""},
      {R"({"a.bc":1,"a":2,"A.B":3})", ABSENT, ""},
      // Everything below is left to the full parser.
      {R"({"a\u002eb":1})", UNSURE, ""},
      {R"({"x\n":1})", UNSURE, ""},
      {R"(["a.b"])", UNSURE, ""},
      {R"("a.b")", UNSURE, ""},
      {R"(null)", UNSURE, ""},
      {R"({"a.b":1e5})", UNSURE, ""},
      {R"({"a.b":01})", UNSURE, ""},
      {R"({"a.b":1.})", UNSURE, ""},
      {R"({"a.b":.5})", UNSURE, ""},
      {R"({"a.b":-})", UNSURE, ""},
      {"{\"a.b\":" + std::string(101, '1') + "}", UNSURE, ""},
      {R"({"a.b":"\ud83d\ude00"})", UNSURE, ""},
      {R"({"a.b":"\x"})", UNSURE, ""},
      {R"({"a.b":"\u12g4"})", UNSURE, ""},
      {"{\"a.b\":\"tab\there\"}", UNSURE, ""},
      {R"({"a.b":1,})", UNSURE, ""},
      {R"({"a.b":[1,]})", UNSURE, ""},
      {R"({"a.b":1} {})", UNSURE, ""},
      {R"({"a.b":1)", UNSURE, ""},
      {R"({"a.b" 1})", UNSURE, ""},
      {R"({"a.b":tru})", UNSURE, ""},
      {R"({"a.b":True})", UNSURE, ""},
      {"\xEF\xBB\xBF{}", UNSURE, ""},
      {std::string("{\"a.b\":1}\0", 10), UNSURE, ""},
      {"", UNSURE, ""},
      {"{\"a.b\":" + std::string(127, '[') + std::string(127, ']') + "}", FOUND,
       std::string(127, '[') + std::string(127, ']')},
      {"{\"a.b\":" + std::string(200, '[') + std::string(200, ']') + "}", UNSURE, ""},
  };
  for (const Case& c : cases) {
    const MemberScan scan = scan_member(c.text, "a.b");
    EXPECT_EQ(scan.outcome, c.outcome) << c.text;
    EXPECT_EQ(scan.value, c.value) << c.text;
  }
}

// The scan must never accept what the parser refuses, nor disagree with it
// on the member: every one-byte change of some registry texts is put to
// both.
TEST(ScanMember, AgreesWithTheParserOnEveryOneByteChange) {
  const std::string documents[] = {
      R"({"a.b":{"active":"1.0.0","versions":[{"sha256":"ab","version":"1.0.0"}]},"c":[1,-2.5,true,null,"x\"y\u00e9"]})",
      "{\n  \"a.b\": {\n    \"active\": null\n  },\n  \"z\": [\n    {}\n  ]\n}\n",
  };
  // Punctuation, blanks, digits, the letters of literals and escapes, and one control byte: 39
  // bytes in all. Each position of a document thus gives 79 variants: one deletion, 39
  // replacements and 39 insertions before it.
  const std::string replacements = "{}[],:\"\\ \t\n0123456789-+.eEtrufalsn/xbu\x01";
  size_t answered = 0, checked = 0;
  for (const std::string& document : documents) {
    std::vector<std::string> variants{document};
    for (size_t i = 0; i < document.size(); ++i) {
      variants.push_back(document.substr(0, i) + document.substr(i + 1));
      for (char r : replacements) {
        std::string changed = document;
        changed[i] = r;
        variants.push_back(changed);
        variants.push_back(document.substr(0, i) + r + document.substr(i));
      }
    }
    for (const std::string& text : variants) {
      ++checked;
      const MemberScan scan = scan_member(text, "a.b");
      // Declining is accepted for any text here, so the parser is not asked and the text counts
      // only as checked.
      if (scan.outcome == UNSURE) continue;
      ++answered;
      auto parsed = parse_json(text);
      ASSERT_TRUE(parsed) << text;
      ASSERT_TRUE(parsed->is_object()) << text;
      if (scan.outcome == ABSENT) {
        EXPECT_FALSE(parsed->contains("a.b")) << text;
      } else {
        // The value must parse on its own; the two are then compared as JSON values, not as bytes.
        auto member = parse_json(scan.value);
        ASSERT_TRUE(member) << text;
        EXPECT_EQ(*member, (*parsed)["a.b"]) << text;
      }
    }
  }
  // Most changes break the text; many must still be answered.
  EXPECT_GT(answered, checked / 20);
}

}  // namespace
}  // namespace zelkon
