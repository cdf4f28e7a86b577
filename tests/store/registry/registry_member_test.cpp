/*
 * Holds Registry::read and member() to the result of parsing the whole text. Each sample goes
 * through a real file, so refusal is expected from read, before a member is asked for. A second
 * test separates a missing file, which reads as a registry without members, from a path that
 * exists but cannot be read.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utf8.h"
#include "store/registry/registry.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

// A member is looked up alone in the registry's own form: it must be what
// the parser gives for the whole text, and a text the parser refuses must
// be refused.
TEST(RegistryMember, AnswersAsTheParserWould) {
  const std::string texts[] = {
      // The registry's own form, read through its index.
      "{\n  \"a.a\": 1,\n  \"a.b\": {\n    \"active\": \"1.0.0\"\n  },\n"
      "  \"a.c\": []\n}\n",
      "{\n  \"a.a\": 1,\n  \"a.c\": []\n}\n",
      "{}\n",
      "[\n  \"a.b\"\n]\n",
      "{\n  \"a.b\": 1\n}\n\n",
      std::string("{}\0x", 4),
      R"({"a.b":{"active":"1.0.0"},"c.d":{}})",
      R"({"a.b":1,"a.b":{"active":null}})",
      R"({"a\u002eb":{"active":"2.0.0"}})",
      R"({"a.b":{"active":1e2}})",
      R"({"c.d":{}})",
      R"(["a.b"])",
      "null",
      "",
      "\n",
      "{\"a.b\":",
      R"({"a.b":{"active":"1.0.0"}} x)",
      R"({"a.b":"\ud800"})",
      R"({"a.b":1e999})",
      "{\"a.b\":\"\xE9\"}",
      "\xEF\xBB\xBF{}",
  };
  TempDir dir;
  const std::string path = dir / "installations.json";
  for (const std::string& text : texts) {
    write_file(path, text);
    auto whole = parse_json(text, NumberText::AS_WRITTEN);
    // The expected result is a failure for bytes that are not UTF-8, such as the lone \xE9,
    // whatever parse_json made of them.
    if (!is_valid_utf8(text)) whole = fail("not UTF-8");
    auto registry = Registry::read(path);
    ASSERT_EQ(whole.has_value(), registry.has_value()) << text;
    if (!whole) {
      EXPECT_EQ(registry.error().message, path + " is not valid JSON") << text;
      continue;
    }
    const std::optional<Json> member = registry->member("a.b");
    // An array or null is a readable registry without members: ["a.b"] holds that string but no
    // such key, hence the object check first.
    if (whole->is_object() && whole->contains("a.b")) {
      ASSERT_TRUE(member) << text;
      EXPECT_EQ(*member, (*whole)["a.b"]) << text;
    } else {
      EXPECT_FALSE(member) << text;
    }
  }
}

// Only absence counts as empty. A directory at the path is an error that names the path, with the
// system's reason as its cause.
TEST(RegistryMember, AFileThatCannotBeFoundHasNone) {
  TempDir dir;
  auto missing = Registry::read(dir / "none.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->member("a.b"));
  std::filesystem::create_directory(dir / "d.json");
  auto directory = Registry::read(dir / "d.json");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "cannot read " + dir / "d.json");
  ASSERT_TRUE(directory.error().cause);
  EXPECT_EQ(directory.error().cause->message, "Is a directory (os error 21)");
}

}  // namespace
}  // namespace zelkon
