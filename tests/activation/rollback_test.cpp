/*
 * Checks which version rollback() picks and what it leaves on disk. It scans the registry's
 * records from the newest installation back, takes the first whose version differs from "active",
 * and has enable() switch to it, so success updates both files and a missing directory is refused
 * in enable()'s words. The other refusals arise during the scan or before it and leave both files
 * alone.
 */
#include "activation/rollback.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "activation/disable.h"
#include "activation/enable.h"
#include "support/store.h"

namespace zelkon {
namespace {

using testing::TestStore;
using testing::widget_entry;
using testing::write_file;

// No history of activations is consulted. With 1.0.0, 2.0.0 and 3.0.0 installed and 1.0.0 active,
// the scan meets 3.0.0 first and takes it, although that moves to a higher version.
TEST(Rollback, ChoosesTheNewestInstalledVersionOtherThanTheActiveOne) {
  struct Case {
    std::vector<std::string> installed;
    Json active;
    std::string expected;
  } cases[] = {
      {{"1.0.0", "2.0.0"}, "2.0.0", "1.0.0"},
      {{"1.0.0", "2.0.0"}, "1.0.0", "2.0.0"},
      {{"1.0.0", "2.0.0", "3.0.0"}, "1.0.0", "3.0.0"},
      {{"1.0.0", "2.0.0", "3.0.0"}, "3.0.0", "2.0.0"},
      {{"1.0.0", "2.0.0"}, nullptr, "2.0.0"},
      {{"1.0.0"}, nullptr, "1.0.0"},
      // Installation order, not version order; repeated records are one.
      {{"2.0.0", "1.0.0", "1.0.0"}, "1.0.0", "2.0.0"},
      // An "active" that is not a string counts as "".
      {{"1.0.0", "2.0.0"}, 2, "2.0.0"},
  };
  for (const Case& c : cases) {
    TestStore store;
    write_file(store.paths.installations_path,
               Json{{"a.b", widget_entry(c.installed, c.active)}}.dump());
    store.make_version_dirs();
    auto doc = rollback(store.paths, "a.b");
    ASSERT_TRUE(doc) << doc.error().message;
    // "previous" repeats the stored value as it is: an "active" of the number 2 comes back as that
    // number, even though the scan treated it as an empty string.
    EXPECT_EQ(*doc, (Json{{"id", "a.b"}, {"previous", c.active}, {"version", c.expected}}))
        << c.active;
    EXPECT_EQ(store.installations()["a.b"]["active"], c.expected);
    EXPECT_EQ(store.enabled(), (Json{{"a.b", c.expected}}));
  }
}

TEST(Rollback, TwiceInARowSwapsBackAndReenablesADisabledWidget) {
  TestStore store;
  write_file(store.paths.installations_path,
             Json{{"a.b", widget_entry({"1.0.0", "2.0.0"})}}.dump());
  store.make_version_dirs();
  ASSERT_TRUE(enable(store.paths, "a.b", std::nullopt));
  // Empties the enabled set but leaves "active" at 2.0.0. The first rollback therefore still moves
  // to 1.0.0, and the second, with 1.0.0 active, returns to 2.0.0.
  ASSERT_TRUE(disable(store.paths, "a.b"));
  EXPECT_EQ(store.enabled(), Json::object());

  EXPECT_EQ((*rollback(store.paths, "a.b"))["version"], "1.0.0");
  EXPECT_EQ(store.enabled(), (Json{{"a.b", "1.0.0"}}));
  EXPECT_EQ((*rollback(store.paths, "a.b"))["version"], "2.0.0");
  EXPECT_EQ(store.enabled(), (Json{{"a.b", "2.0.0"}}));
}

TEST(Rollback, RefusalsLeaveBothFilesUnchanged) {
  struct Case {
    const char* installations;
    const char* message;
  } cases[] = {
      {nullptr, "widget is not installed"},
      {R"({"x.y":{"active":"1.0.0","versions":[{"version":"1.0.0"}]}})",
       "widget is not installed"},
      {R"(["a.b"])", "widget is not installed"},
      {R"({"a.b":{"active":"1.0.0","versions":[{"version":"1.0.0"}]}})",
       "no previous version"},
      {R"({"a.b":{"active":"1.0.0","versions":[{"version":"1.0.0"},{"version":"1.0.0"}]}})",
       "no previous version"},
      {R"({"a.b":{"active":null,"versions":[]}})", "no previous version"},
      {R"({"a.b":"1.0.0"})", "installations.json: entry for a.b is not an object"},
      {R"({"a.b":{"active":"1.0.0"}})", "installations.json: versions of a.b is not an array"},
      // The scan meets the bad record before any target.
      {R"({"a.b":{"active":"2.0.0","versions":[{"version":"1.0.0"},{"version":null},{"version":"2.0.0"}]}})",
       "installations.json: a version record of a.b has no version string"},
      // The target's directory is gone: enable refuses it.
      {R"({"a.b":{"active":"1.0.0","versions":[{"version":"2.0.0"},{"version":"1.0.0"}]}})",
       "the files of a.b@2.0.0 are missing from the store ({plugins}/a.b/2.0.0); "
       "install that version again"},
  };
  for (const Case& c : cases) {
    TestStore store;
    if (c.installations) write_file(store.paths.installations_path, c.installations);
    // Seeded in every case, so that a refusal which touched the enabled set would show.
    write_file(store.paths.enabled_path, R"({"a.b":"1.0.0"})");
    auto doc = rollback(store.paths, "a.b");
    ASSERT_FALSE(doc) << c.installations;
    std::string message = c.message;
    // The table is written before any store exists, so the store's own path is filled in here. The
    // 9 is the length of "{plugins}".
    if (const size_t at = message.find("{plugins}"); at != std::string::npos) {
      message.replace(at, 9, store.paths.plugins_dir);
    }
    EXPECT_EQ(doc.error().message, message);
    if (c.installations) {
      EXPECT_EQ(testing::read_file(store.paths.installations_path), c.installations);
    } else {
      EXPECT_FALSE(std::filesystem::exists(store.paths.installations_path));
    }
    EXPECT_EQ(store.enabled_text(), R"({"a.b":"1.0.0"})");
  }
}

// The scan passes 3.0.0 because it is active and stops at 2.0.0, so the bare 7 before them is not
// reached. Checking the whole list up front would make this case fail.
TEST(Rollback, RecordsOlderThanTheTargetAreNotExamined) {
  TestStore store;
  write_file(store.paths.installations_path,
             R"({"a.b":{"active":"3.0.0","versions":[7,{"version":"2.0.0"},{"version":"3.0.0"}]}})");
  store.make_version_dirs();
  auto doc = rollback(store.paths, "a.b");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ((*doc)["version"], "2.0.0");
}

}  // namespace
}  // namespace zelkon
