#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "store/registry/registry.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

// read_json_member is a shortcut: it must answer what read_json would,
// member for member and error for error.
TEST(ReadJsonMember, AnswersAsReadJsonWould) {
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
    auto whole = read_json(path, Json::object());
    auto member = read_json_member(path, "a.b");
    ASSERT_EQ(whole.has_value(), member.has_value()) << text;
    if (!whole) {
      EXPECT_EQ(member.error().message, whole.error().message) << text;
    } else if (whole->is_object() && whole->contains("a.b")) {
      EXPECT_EQ(*member, (*whole)["a.b"]) << text;
    } else {
      EXPECT_EQ(*member, nullptr) << text;
    }
  }
}

TEST(ReadJsonMember, AFileThatCannotBeFoundIsNull) {
  TempDir dir;
  auto missing = read_json_member(dir / "none.json", "a.b");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, nullptr);
  std::filesystem::create_directory(dir / "d.json");
  auto directory = read_json_member(dir / "d.json", "a.b");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().message, "cannot read " + dir / "d.json");
  ASSERT_TRUE(directory.error().cause);
  EXPECT_EQ(directory.error().cause->message, "Is a directory (os error 21)");
}

}  // namespace
}  // namespace zelkon
