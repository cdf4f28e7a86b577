#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "store/registry/canonical.h"
#include "store/registry/one_byte_edits.h"
#include "store/registry/registry.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// One change as the writing commands make it, applied to both sides.
struct Change {
  const char* name;
  std::function<void(Registry&)> on_edit;
  std::function<void(Json&)> on_document;
};

std::vector<Change> changes() {
  const Json entry = {{"active", "2.0.0"},
                      {"versions", {{{"sha256", "ab"}, {"version", "2.0.0"}}}}};
  std::vector<Change> all;
  for (const char* key : {"a.b", "0", "a.a", "a.c", "zz", "é"}) {
    all.push_back({key,
                   [=](Registry& e) { ASSERT_TRUE(e.set(key, entry)); },
                   [=](Json& d) { d[key] = entry; }});
    all.push_back({key, [=](Registry& e) { e.erase(key); },
                   [=](Json& d) { d.erase(key); }});
  }
  // A key the printer escapes leaves the text for the document.
  all.push_back({"k\"", [](Registry& e) { ASSERT_TRUE(e.set("k\"", 1)); },
                 [](Json& d) { d["k\""] = 1; }});
  all.push_back({"two",
                 [](Registry& e) {
                   e.erase("a.b");
                   ASSERT_TRUE(e.set("a.b", "x"));
                   ASSERT_TRUE(e.set("c", Json::array()));
                 },
                 [](Json& d) {
                   d.erase("a.b");
                   d["a.b"] = "x";
                   d["c"] = Json::array();
                 }});
  // Each change finds its member in the text the changes before it left,
  // the empty object included.
  const auto many = [entry](auto&& set, auto&& erase) {
    for (const char* key : {"zz", "0", "m", "a.a", "é", "a.b"}) set(key, entry);
    for (const char* key : {"0", "a.b", "x.y", "zz", "m", "a.a", "é"}) erase(key);
    set("n", "only");
    set("a", Json::object());
    set("n", entry);
    erase("a");
  };
  all.push_back({"many",
                 [many](Registry& e) {
                   many([&](const char* key, const Json& value) { ASSERT_TRUE(e.set(key, value)); },
                        [&](const char* key) { e.erase(key); });
                 },
                 [many](Json& d) {
                   many([&](const char* key, const Json& value) { d[key] = value; },
                        [&](const char* key) { d.erase(key); });
                 }});
  return all;
}

std::string text_of(const Json& document) { return *Registry::of(document).text(); }

std::vector<std::string> registries() {
  const std::string sha(64, 'f');
  const Json two = {
      {"a.b", {{"active", nullptr}, {"versions", {{{"sha256", sha}, {"version", "1.0.0"}}}}}},
      {"x.y", {{"active", "1.0.0"}, {"note", "é \"q\""}, {"versions", Json::array()}}}};
  return {
      text_of(two),
      text_of(Json{{"a.b", 1}}),
      text_of(Json{{"m", {{"a.b", 1}}}}),
      text_of(Json::object()),
      text_of(Json::array()),
      "null\n",
      // Not in the written form: left to the parser, then rewritten.
      two.dump(),
      R"({"x.y": 1, "a.b": 2, "a.b": 3})",
  };
}

// What the edit of the text gives must be what the change of the parsed
// document gives: the same members, the same text byte for byte.
// Returns whether the text was in the written form.
bool expect_same_as_document(const std::string& bytes) {
  // Text that the recognizer does not vouch for is parsed by the same
  // reader on both sides: only text kept as text can disagree.
  if (!is_canonical_pretty(bytes)) return false;
  auto document = parse_json(bytes, NumberText::AS_WRITTEN);
  auto edit = Registry::from_text(FileBytes(bytes.begin(), bytes.end()));
  EXPECT_TRUE(document) << Json(bytes).dump();
  EXPECT_TRUE(edit) << Json(bytes).dump();
  if (!document || !edit) return false;
  EXPECT_EQ(edit->is_object(), document->is_object());
  EXPECT_EQ(edit->is_null(), document->is_null());
  EXPECT_EQ(edit->member("a.b"), Registry::of(*document).member("a.b"));
  if (!document->is_object()) return false;
  static const std::vector<Change> all_changes = changes();
  for (const Change& change : all_changes) {
    Registry edited = *edit;
    Json changed = *document;
    change.on_edit(edited);
    change.on_document(changed);
    EXPECT_EQ(*edited.text(), text_of(changed))
        << change.name << " on " << Json(bytes).dump();
    for (const char* key : {"a.b", "x.y", "0", "zz"}) {
      const auto it = changed.find(key);
      const auto member = edited.member(key);
      EXPECT_EQ(member.has_value(), it != changed.end()) << key;
      if (member && it != changed.end()) {
        EXPECT_EQ(*member, *it) << key;
      }
    }
  }
  return true;
}

TEST(RegistryEdit, ChangesTextAsTheDocumentWouldBeChanged) {
  size_t in_text = 0;
  for (const std::string& bytes : registries()) {
    if (expect_same_as_document(bytes)) ++in_text;
  }
  // Every written object but the array and null is changed in its text.
  EXPECT_EQ(in_text, 4u);
}

TEST(RegistryEdit, AgreesWithTheDocumentOnEveryOneByteEdit) {
  const std::string bytes =
      std::string(" \n\"\\,:{}[]0-.ae", 15) + std::string("\0", 1);
  size_t edits = 0, in_text = 0;
  for (const std::string& text : registries()) {
    for (const std::string& edit : testing::one_byte_edits(text, bytes)) {
      ++edits;
      if (expect_same_as_document(edit)) ++in_text;
    }
  }
  EXPECT_GT(edits, 5000u);
  // Edits inside strings and digits keep the written form.
  EXPECT_GT(in_text, 100u);
}

TEST(RegistryEdit, ReadsAndWritesTheFile) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  auto missing = Registry::read(path);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->member("a.b"));
  ASSERT_TRUE(missing->set("a.b", Json{{"active", nullptr}}));
  ASSERT_TRUE(missing->write(path));
  EXPECT_EQ(read_file(path), "{\n  \"a.b\": {\n    \"active\": null\n  }\n}\n");

  auto read = Registry::read(path);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->set("a.a", "1"));
  ASSERT_TRUE(read->write(path));
  EXPECT_EQ(read_file(path),
            "{\n  \"a.a\": \"1\",\n  \"a.b\": {\n    \"active\": null\n  }\n}\n");

  write_file(path, "{} x");
  auto broken = Registry::read(path);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, path + " is not valid JSON");
}

}  // namespace
}  // namespace zelkon
