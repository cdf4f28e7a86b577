#include "store/registry/canonical.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"
#include "common/utf8.h"
#include "store/registry/one_byte_edits.h"

namespace zelkon {
namespace {

std::string pretty_line(const Json& value) { return *to_pretty_text(value) + "\n"; }

struct Document {
  Json value;
  bool taken;  // whether the fast path vouches for its printed text
};

// Registry-like documents and documents full of corners, each printed as
// the registry writer prints it.
std::vector<Document> documents() {
  const std::string sha(64, 'a');
  return {
      {Json::object(), true},
      {Json::array(), true},
      {Json(0), true},
      {Json("x"), true},
      {Json(nullptr), true},
      {Json{{"a-z.x", {{"active", nullptr}, {"versions", Json::array()}}},
            {"a.z",
             {{"active", "1.0.0"},
              {"note", {{"e", Json::object()}, {"l", Json::array()}}},
              {"versions",
               {{{"sha256", sha}, {"version", "1.0.0"}},
                {{"sha256", sha}, {"version", "ΜΕ ✓"}}}}}}},
       true},
      // Keys with bytes that sort before a quotation mark.
      {Json{{"a", 1}, {"a b", 2}, {"a!", 3}, {"a!b", 4}}, true},
      // Strings that look like keys to a reader of lines.
      {Json{{"k", {"a\": b", "\\", "c: d", "e\"", "\": "}},
            {"v", "w\": x"}},
       true},
      {Json{{"a", "q\" b\\ /\b\t\n\f\r\x01\x1f\x7f é"},
            {"ab", {true, false, nullptr, -7, 0, 42}},
            {"b", {{Json::array(), Json::object()}}},
            {"é", 123456789012345678}},
       true},
      // Left to the parser: long integers, fractions, escaped keys.
      {Json{{"n", {1234567890123456789, 12345678901234567890u}}}, false},
      {Json{{"f", 1.5}}, false},
      {Json{{"k\"ey", 1}}, false},
      // The C1 controls are printed escaped: taken in a value, left to the
      // parser in a key, as every escape in a key is.
      {Json{{"v", "a\xC2\x80 \xC2\x9B" "2J \xC2\x9F \xC2\xA0"}}, true},
      {Json{{"k\xC2\x9B", 1}}, false},
  };
}

// Every top-level member is found where it lies, and a key that is not
// there leads to the first member that sorts after it.
void expect_members_found(const std::string& text, const Json& object) {
  const auto& members = object.get_ref<const Json::object_t&>();
  std::vector<std::string> probes = {"", "no such key", "\x7f", "\xff"};
  for (const auto& [key, value] : members) {
    probes.push_back(key);
    probes.push_back(key + " ");
    probes.push_back(key.substr(0, key.size() / 2));
  }
  for (const std::string& probe : probes) {
    const std::optional<CanonicalMember> m = member_from(text, probe);
    const auto expected = members.lower_bound(probe);
    if (expected == members.end()) {
      EXPECT_FALSE(m) << probe << " in " << text;
      continue;
    }
    EXPECT_TRUE(m) << probe << " in " << text;
    if (!m) continue;
    EXPECT_EQ(key_of(text, *m), expected->first);
    EXPECT_EQ(text.substr(m->line, m->key - m->line - 1), "  ");
    EXPECT_EQ(*parse_json(text.substr(m->value, m->value_end - m->value)), expected->second);
    EXPECT_EQ(find_member(text, probe).has_value(), expected->first == probe);
  }
}

// The fast path's answer for `text` must be the printer's, whatever the
// text; where it cannot vouch, the parser decides, so nothing is compared.
// Returns whether the fast path took the text.
bool expect_same_as_parser(const std::string& text) {
  if (!is_canonical_pretty(text)) return false;
  auto parsed = parse_json(text);
  EXPECT_TRUE(parsed) << "taken but not JSON: " << Json(text).dump();
  if (!parsed) return true;
  EXPECT_EQ(pretty_line(*parsed), text);
  std::string compact = text;
  compact.resize(compact_canonical(compact));
  EXPECT_EQ(*to_compact_text(*parsed) + "\n", compact) << Json(text).dump();
  if (parsed->is_object()) expect_members_found(text, *parsed);
  return true;
}

TEST(CanonicalPretty, TakesThePrintersOwnTextWhereItCanVouch) {
  for (const Document& document : documents()) {
    const std::string text = pretty_line(document.value);
    EXPECT_EQ(expect_same_as_parser(text), document.taken) << text;
  }
}

// Members of every size, among lines that look like members' but for
// their indentation: each is found by the search through the text.
TEST(CanonicalPretty, FindsEveryMemberOfALargeObject) {
  Json object = Json::object();
  for (int i = 0; i < 300; ++i) {
    const std::string key = "w" + std::to_string(i * 7 % 300);
    switch (i % 4) {
      case 0: object[key] = std::string(static_cast<size_t>(i), 'x'); break;
      case 1: object[key] = {{"a", {key, "  \"" + key}}, {"b", Json::object()}}; break;
      case 2: object[key] = Json::array({Json::array({key}), i}); break;
      default: object[key] = Json::object(); break;
    }
  }
  const std::string text = pretty_line(object);
  ASSERT_TRUE(is_canonical_pretty(text));
  expect_members_found(text, object);
}

// Every one-byte edit of every document: a deletion, a replacement or an
// insertion of a byte that matters to the grammar.
TEST(CanonicalPretty, AgreesWithTheParserOnEveryOneByteEdit) {
  const std::string bytes = std::string(" \n\t\r\"\\,:{}[]09-.eEaub/tn", 25) +
                            std::string("\0\x01\x7f", 3);
  size_t edits = 0, taken = 0;
  for (const Document& document : documents()) {
    const std::string text = pretty_line(document.value);
    for (const std::string& edit : testing::one_byte_edits(text, bytes)) {
      ++edits;
      if (expect_same_as_parser(edit)) ++taken;
    }
  }
  // The sweep must have reached the fast path, and not only with the
  // unchanged documents: a key edited into another that still sorts, or a
  // digit changed, is canonical text too.
  EXPECT_GT(edits, 10000u);
  EXPECT_GT(taken, 100u);
}

TEST(CanonicalPretty, NestingUpToTheLimit) {
  Json deep = Json::array();
  for (int level = 1; level < 128; ++level) deep = Json::array({deep});
  EXPECT_TRUE(expect_same_as_parser(pretty_line(deep)));
  // One level more is the parser's error to report.
  const std::string deeper = pretty_line(Json::array({deep}));
  EXPECT_FALSE(is_canonical_pretty(deeper));
  EXPECT_FALSE(parse_json(deeper));
}

TEST(CanonicalPretty, RefusesWhatThePrinterWouldWriteOtherwise) {
  const char* texts[] = {
      "{}",                            // no line feed
      "{}\n\n",                        // two
      "{ }\n",                         // space in an empty object
      "{\n\"a\": 1\n}\n",              // no indentation
      "{\n   \"a\": 1\n}\n",           // too much
      "{\n  \"a\":1\n}\n",             // no space after the colon
      "{\n  \"b\": 1,\n  \"a\": 2\n}\n",  // unsorted
      "{\n  \"a\": 1,\n  \"a\": 2\n}\n",  // repeated
      "{\n  \"a b\": 1,\n  \"a\": 2\n}\n",  // "a" sorts first
      "[\n  -0\n]\n",                  // printed as 0
      "[\n  01\n]\n",
      "[\n  1e2\n]\n",
      "[\n  \"\\/\"\n]\n",             // the solidus is written bare
      "[\n  \"\\u00e9\"\n]\n",         // so is every non-ASCII character
      "[\n  \"\\u000a\"\n]\n",         // a short escape exists
      "[\n  \"\\u001F\"\n]\n",         // lower-case digits
      "[\n  \"a\tb\"\n]\n",            // a raw control character
      "[\n  \"a\xC2\x9B\"\n]\n",        // a raw C1 control character
      "[\n  \"\\u00a0\"\n]\n",         // no control: written bare
      "\xEF\xBB\xBF{}\n",
  };
  for (const char* text : texts) {
    EXPECT_FALSE(is_canonical_pretty(text)) << Json(text).dump();
  }
}

// The final line feed is what keeps the readers inside the text: text cut
// short anywhere, mid-token included, is refused without a byte past its
// end being read. Each cut is copied into a buffer of its exact size, so
// that the sanitizer sees any such read.
TEST(CanonicalPretty, TextCutShortIsNotReadPastItsEnd) {
  for (const Document& document : documents()) {
    const std::string text = pretty_line(document.value);
    for (size_t size = 0; size < text.size(); ++size) {
      const std::vector<char> bytes(text.begin(), text.begin() + static_cast<ptrdiff_t>(size));
      const std::string_view view(bytes.data(), bytes.size());
      EXPECT_FALSE(is_canonical_pretty(view)) << size << " of " << text;
    }
  }
}

// The check reads every string byte itself: a byte that breaks UTF-8,
// anywhere, leaves the text to the reader's UTF-8 check and the parser.
TEST(CanonicalPretty, RefusesTextThatIsNotUtf8) {
  const std::vector<std::string> breaks = {"\x80", "\xFF", "\xC3", "\xC0\x80",
                                           "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  size_t refused = 0;
  for (const Document& document : documents()) {
    if (!document.taken) continue;
    const std::string text = pretty_line(document.value);
    for (size_t at = 0; at < text.size(); ++at) {
      for (const std::string& bad : breaks) {
        for (std::string edit : {text.substr(0, at) + bad + text.substr(at),
                                 text.substr(0, at) + bad + text.substr(at + 1)}) {
          if (is_valid_utf8(edit)) continue;
          ++refused;
          EXPECT_FALSE(is_canonical_pretty(edit)) << ::testing::PrintToString(edit);
        }
      }
    }
  }
  EXPECT_GT(refused, 1000u);
}

}  // namespace
}  // namespace zelkon
