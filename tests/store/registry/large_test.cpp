// A registry of megabytes, as a long-lived store has: it is read into
// memory of its own, and every fast path must still answer as the parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/file_bytes.h"
#include "store/registry/registry.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::read_file;
using testing::write_file;

// Well past the size from which a buffer is mapped on its own.
Json large_registry() {
  const std::string sha(64, 'c');
  Json registry = Json::object();
  for (int i = 0; i < 8000; ++i) {
    const std::string id = "org.large.w" + std::to_string(100000 + i);
    registry[id] = {{"active", "1.1.0"},
                    {"versions", {{{"sha256", sha}, {"version", "1.0.0"}},
                                  {{"sha256", sha}, {"version", "1.1.0"}}}}};
  }
  return registry;
}

std::string with_line_feed(const Result<std::string>& text) { return *text + "\n"; }

// What list prints for the file at `path`.
Result<FileBytes> printed(const std::string& path, bool pretty) {
  auto registry = Registry::read(path);
  if (!registry) return fail(registry.error());
  return std::move(*registry).printed(pretty);
}

TEST(LargeRegistry, IsReadAsTheParserReadsIt) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  const Json registry = large_registry();
  ASSERT_TRUE(Registry::of(registry).write(path));
  const std::string text = read_file(path);
  ASSERT_GT(text.size(), 2 * file_bytes_detail::LARGE);

  // Its own form, and the compact form of the parser, as list prints them.
  auto pretty = printed(path, true);
  ASSERT_TRUE(pretty);
  EXPECT_TRUE(std::string_view(*pretty) == text);
  auto compact = printed(path, false);
  ASSERT_TRUE(compact);
  EXPECT_TRUE(std::string_view(*compact) == with_line_feed(to_compact_text(registry)));

  const std::string id = "org.large.w103000";
  auto read = Registry::read(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->member(id).value_or(nullptr), registry[id]);
  EXPECT_EQ(std::move(*read).document(), registry);
}

TEST(LargeRegistry, IsEditedAsTheDocumentWouldBe) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  Json registry = large_registry();
  ASSERT_TRUE(Registry::of(registry).write(path));

  auto edit = Registry::read(path);
  ASSERT_TRUE(edit);
  const Json entry = {{"active", "2.0.0"}, {"versions", Json::array()}};
  ASSERT_TRUE(edit->set("org.large.w100000", entry));
  ASSERT_TRUE(edit->set("org.large.zzz", entry));
  EXPECT_TRUE(edit->erase("org.large.w107999"));
  ASSERT_TRUE(edit->write(path));

  registry["org.large.w100000"] = entry;
  registry["org.large.zzz"] = entry;
  registry.erase("org.large.w107999");
  EXPECT_TRUE(read_file(path) == *Registry::of(registry).text());
}

// Text in any other form goes to the parser, at any size.
TEST(LargeRegistry, InAnotherFormIsParsed) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  const Json registry = large_registry();
  write_file(path, registry.dump());
  auto pretty = printed(path, true);
  ASSERT_TRUE(pretty);
  EXPECT_TRUE(std::string_view(*pretty) == with_line_feed(to_pretty_text(registry)));
  // A damaged byte near the end is still found, with its place.
  std::string damaged = registry.dump();
  damaged[damaged.size() - 3] = ',';
  write_file(path, damaged);
  auto refused = printed(path, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, path + " is not valid JSON");
  ASSERT_TRUE(refused.error().cause);
  EXPECT_NE(refused.error().cause->message.find("parse error at line 1"), std::string::npos)
      << refused.error().cause->message;
}

// A fault near the end of text in the registry's own form is found after
// most of it has been checked: the answer must still be the parser's, for
// the file as it is, with the fault's own line.
TEST(LargeRegistry, AFaultNearTheEndIsTheParsersToJudge) {
  TempDir dir;
  const std::string path = dir / "installations.json";
  const Json registry = large_registry();
  const std::string text = *Registry::of(registry).text();
  const size_t last = text.rfind("\"version\": ");

  // Still JSON, with one space too many.
  std::string spaced = text;
  spaced.insert(last + 11, " ");
  write_file(path, spaced);
  auto compact = printed(path, false);
  ASSERT_TRUE(compact) << compact.error().message;
  EXPECT_TRUE(std::string_view(*compact) == with_line_feed(to_compact_text(registry)));

  // No longer JSON.
  std::string broken = text;
  broken[last + 11] = '}';
  write_file(path, broken);
  auto refused = printed(path, false);
  ASSERT_FALSE(refused);
  const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + last, '\n'));
  EXPECT_EQ(refused.error().message, path + " is not valid JSON");
  ASSERT_TRUE(refused.error().cause);
  EXPECT_NE(refused.error().cause->message.find("parse error at line " + std::to_string(line)),
            std::string::npos)
      << refused.error().cause->message;
}

}  // namespace
}  // namespace zelkon
