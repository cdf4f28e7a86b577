/*
 * Runs enable() on real files: a case lays out installations.json and, where it matters,
 * enabled.json and the version directories, then compares the returned document or error and what
 * is left on disk. Together the cases fix an order of steps: the registry entry and the version's
 * directory are checked, installations.json is rewritten, and after that enabled.json is read and
 * rewritten. A refusal before the first write therefore leaves both files as they were, while
 * trouble with enabled.json comes too late to undo the new "active".
 */
#include "activation/enable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/printable.h"
#include "store/registry/registry.h"
#include "support/store.h"

namespace zelkon {
namespace {

using testing::TestStore;
using testing::widget_entry;
using testing::write_file;

// Cases that expect success need the directories as well as the file, because enable() refuses a
// recorded version whose directory is missing.
void write_installations(const TestStore& store, const Json& doc) {
  // Compact on purpose: a rewrite turns it into the pretty registry form.
  write_file(store.paths.installations_path, doc.dump());
  store.make_version_dirs();
}

// The choice goes by position in "versions", not by comparing version numbers. For 1.0.0, 10.0.0,
// 9.0.0 the answer is 9.0.0, where a numeric comparison would give 10.0.0; for 2.0.0, 1.5.0 it is
// 1.5.0, which a comparison as text would not give either.
TEST(Enable, WithoutVersionTakesTheLastInstalledNotTheHighest) {
  struct Case {
    std::vector<std::string> installed;
    std::string expected;
  } cases[] = {
      {{"1.0.0", "2.0.0"}, "2.0.0"},
      {{"2.0.0", "1.5.0"}, "1.5.0"},
      {{"1.0.0", "10.0.0", "9.0.0"}, "9.0.0"},
  };
  for (const Case& c : cases) {
    TestStore store;
    write_installations(store, {{"a.b", widget_entry(c.installed)}});
    auto doc = enable(store.paths, "a.b", std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message;
    // "previous" is present even when no version was active before; it is then null.
    EXPECT_EQ(*doc, (Json{{"id", "a.b"}, {"previous", nullptr}, {"version", c.expected}}));
    EXPECT_EQ(store.installations()["a.b"]["active"], c.expected);
    EXPECT_EQ(store.enabled(), (Json{{"a.b", c.expected}}));
  }
}

TEST(Enable, GivenVersionBecomesActiveAndEnabledKeepingOtherMembers) {
  TestStore store;
  Json entry = widget_entry({"1.0.0", "2.0.0"}, "2.0.0");
  // Extra members are planted at two depths, in the entry and in a version record. The comparison
  // below uses this same object with nothing but "active" changed, so a rewrite that dropped
  // either member would fail.
  entry["note"] = "kept";
  entry["versions"][0]["origin"] = "hand";
  write_installations(store, {{"a.b", entry}, {"c.d", widget_entry({"3.0.0"}, "3.0.0")}});
  write_file(store.paths.enabled_path, R"({"c.d":"3.0.0","a.b":"2.0.0"})");

  auto doc = enable(store.paths, "a.b", "1.0.0");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(*doc, (Json{{"id", "a.b"}, {"previous", "2.0.0"}, {"version", "1.0.0"}}));
  entry["active"] = "1.0.0";
  EXPECT_EQ(store.installations(),
            (Json{{"a.b", entry}, {"c.d", widget_entry({"3.0.0"}, "3.0.0")}}));
  // The file was seeded with c.d ahead of a.b and comes back with a.b first: members are written
  // sorted by key, not in the order they were read.
  EXPECT_EQ(store.enabled_text(), "{\n  \"a.b\": \"1.0.0\",\n  \"c.d\": \"3.0.0\"\n}\n");
}

TEST(Enable, AnEntryWithoutActiveGetsOneAndReportsPreviousNull) {
  TestStore store;
  // The entry is spelled out so that it has no "active" member at all, where other cases hold a
  // null there. Both report "previous" as null.
  write_installations(store, {{"a.b", {{"versions", {{{"version", "1.0.0"}}}}}}});
  auto doc = enable(store.paths, "a.b", std::nullopt);
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ((*doc)["previous"], nullptr);
  EXPECT_EQ(store.installations()["a.b"]["active"], "1.0.0");
}

TEST(Enable, TheActiveVersionAgainRewritesBothFiles) {
  TestStore store;
  write_installations(store, {{"a.b", widget_entry({"1.0.0"}, "1.0.0")}});
  write_file(store.paths.enabled_path, R"({"a.b":"1.0.0"})");
  auto doc = enable(store.paths, "a.b", "1.0.0");
  ASSERT_TRUE(doc) << doc.error().message;
  // Enabling what is already active is no error: both members are 1.0.0.
  EXPECT_EQ((*doc)["previous"], (*doc)["version"]);
  // The registry was seeded in compact form, so finding Registry's own layout here shows that the
  // file was written again although no value changed.
  EXPECT_EQ(store.installations_text(), *Registry::of(store.installations()).text());
  EXPECT_EQ(store.enabled_text(), "{\n  \"a.b\": \"1.0.0\"\n}\n");
}

TEST(Enable, NullEnabledFileCountsAsEmpty) {
  TestStore store;
  write_installations(store, {{"a.b", widget_entry({"1.0.0"})}});
  // A JSON null stands for an empty set, whereas an array, a string or a number in this file is
  // refused.
  write_file(store.paths.enabled_path, "null");
  ASSERT_TRUE(enable(store.paths, "a.b", std::nullopt));
  EXPECT_EQ(store.enabled_text(), "{\n  \"a.b\": \"1.0.0\"\n}\n");
}

TEST(Enable, VersionsMatchByteForByteAndSkipRecordsOfOtherShapes) {
  TestStore store;
  Json entry = widget_entry({"1.0.0"});
  // Puts a bare number and a record with a numeric version ahead of the real one. A search for a
  // given version passes over both; choosing the latest is stricter and refuses a last record
  // whose version is no string, as the refusal cases show.
  entry["versions"].insert(entry["versions"].begin(), {Json(7), Json{{"version", 1}}});
  write_installations(store, {{"a.b", entry}});
  // A trailing space, a missing part, a prefix and a line feed: nothing is trimmed or normalized
  // before the comparison.
  for (const char* near_miss : {"1.0.0 ", "1.0", "v1.0.0", "1.0.0\n"}) {
    auto doc = enable(store.paths, "a.b", near_miss);
    ASSERT_FALSE(doc) << near_miss;
    // A line feed from outside is shown escaped, as a message shows it.
    EXPECT_EQ(doc.error().message,
              std::string("version is not installed: a.b@") + printable(near_miss));
  }
  // The exact text still succeeds in the same store, so the refusals above came from the
  // comparison and not from the odd records.
  EXPECT_TRUE(enable(store.paths, "a.b", "1.0.0"));
}

// Refusals write nothing: the files keep their exact bytes (compact here, so
// any rewrite would show), and enabled.json is not created.
TEST(Enable, RefusalsLeaveBothFilesUnchanged) {
  struct Case {
    const char* installations;
    const char* id;
    std::optional<std::string> version;
    const char* message;
  } cases[] = {
      {nullptr, "a.b", std::nullopt, "widget is not installed"},
      {R"({})", "a.b", std::nullopt, "widget is not installed"},
      {R"({"x.y":{"active":null,"versions":[{"version":"1.0.0"}]}})", "a.b", "1.0.0",
       "widget is not installed"},
      {R"([{"a.b":1}])", "a.b", std::nullopt, "widget is not installed"},
      {R"("a.b")", "a.b", std::nullopt, "widget is not installed"},
      {R"({"a.b":{"active":null,"versions":[{"version":"1.0.0"}]}})", "a.b", "9.9.9",
       "version is not installed: a.b@9.9.9"},
      {R"({"a.b":[]})", "a.b", std::nullopt,
       "installations.json: entry for a.b is not an object"},
      {R"({"a.b":{"active":null}})", "a.b", "1.0.0",
       "installations.json: versions of a.b is not an array"},
      {R"({"a.b":{"versions":{"version":"1.0.0"}}})", "a.b", "1.0.0",
       "installations.json: versions of a.b is not an array"},
      {R"({"a.b":{"versions":[]}})", "a.b", std::nullopt,
       "installations.json: a.b has no version records"},
      {R"({"a.b":{"versions":[{"version":"1.0.0"},{"sha256":"x"}]}})", "a.b",
       std::nullopt, "installations.json: a version record of a.b has no version string"},
      {R"({"a.b":{"versions":[{"version":"1.0.0"},{"version":2}]}})", "a.b",
       std::nullopt, "installations.json: a version record of a.b has no version string"},
  };
  for (const Case& c : cases) {
    TestStore store;
    // Written without make_version_dirs(), so the case of 9.9.9 also shows that an unrecorded
    // version is reported as such before its directory is looked for.
    if (c.installations) write_file(store.paths.installations_path, c.installations);
    auto doc = enable(store.paths, c.id, c.version);
    ASSERT_FALSE(doc) << c.installations;
    EXPECT_EQ(doc.error().message, c.message);
    if (c.installations) {
      EXPECT_EQ(store.installations_text(), c.installations);
    } else {
      EXPECT_FALSE(std::filesystem::exists(store.paths.installations_path));
    }
    EXPECT_FALSE(std::filesystem::exists(store.paths.enabled_path));
  }
}

TEST(Enable, AnEnabledMemberWithoutRegistryEntryIsNotInstalled) {
  TestStore store;
  // The enabled file has no say in what is installed: an id named there but absent from the
  // registry is refused like an unknown one.
  write_file(store.paths.enabled_path, R"({"a.b":"1.0.0"})");
  auto doc = enable(store.paths, "a.b", "1.0.0");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().message, "widget is not installed");
  EXPECT_EQ(store.enabled_text(), R"({"a.b":"1.0.0"})");
}

// installations.json is written first and enabled.json read only after it,
// so trouble with enabled.json leaves "active" changed.
TEST(Enable, InstallationsIsWrittenBeforeEnabledIsRead) {
  struct Case {
    const char* enabled;
    const char* message;
  } cases[] = {
      {"{", "parse error at line 1, column 2: "},
      {"[]", "enabled.json is not a JSON object"},
      {"\"a.b\"", "enabled.json is not a JSON object"},
  };
  for (const Case& c : cases) {
    TestStore store;
    write_installations(store, {{"a.b", widget_entry({"1.0.0"})}});
    write_file(store.paths.enabled_path, c.enabled);
    auto doc = enable(store.paths, "a.b", std::nullopt);
    ASSERT_FALSE(doc);
    // Text that does not parse is reported under the file's name, the
    // reader's message beneath.
    const Error& error = doc.error();
    if (error.cause) {
      EXPECT_EQ(error.message, store.paths.enabled_path + " is not valid JSON");
    }
    const std::string& reported = error.cause ? error.cause->message : error.message;
    EXPECT_TRUE(reported.starts_with(c.message)) << reported;
    // The entry was seeded with no active version, so 1.0.0 can only come from the call that has
    // just failed.
    EXPECT_EQ(store.installations()["a.b"]["active"], "1.0.0");
    EXPECT_EQ(store.enabled_text(), c.enabled);
  }
}

TEST(Enable, FailedInstallationsWriteChangesNeitherFile) {
  TestStore store;
  const std::string before = R"({"a.b":{"active":null,"versions":[{"version":"1.0.0"}]}})";
  write_file(store.paths.installations_path, before);
  store.make_version_dirs();
  // A directory where the temporary file must go makes the write fail, even
  // for root.
  std::filesystem::create_directories(store.dir / "store/installations.tmp/x");
  auto doc = enable(store.paths, "a.b", std::nullopt);
  ASSERT_FALSE(doc);
  // The message names the file the caller knows, not the temporary one that could not be written;
  // the system's reason sits beneath it in the cause.
  EXPECT_EQ(doc.error().message, "cannot write " + store.paths.installations_path);
  ASSERT_TRUE(doc.error().cause);
  EXPECT_EQ(doc.error().cause->message, "Is a directory (os error 21)");
  EXPECT_EQ(store.installations_text(), before);
  // The enabled file comes second, so a failed registry write must stop the call before this file
  // is created.
  EXPECT_FALSE(std::filesystem::exists(store.paths.enabled_path));
}

// A recorded version whose directory is gone, or is no directory, has no
// files for the shell to load: it is refused with both files unchanged.
TEST(Enable, RefusesARecordedVersionWithoutItsDirectory) {
  const std::string installations =
      R"({"a.b":{"active":"1.0.0","versions":[{"version":"1.0.0"},{"version":"2.0.0"}]}})";
  // Each pair is a label for the trace and a function that puts something, or nothing, at the path
  // where the directory of 2.0.0 belongs.
  for (const auto& [what, lay_out] :
       std::vector<std::pair<const char*, std::function<void(const std::string&)>>>{
           {"missing", [](const std::string&) {}},
           {"a file", [](const std::string& dir) { write_file(dir, ""); }},
           {"a link to a directory",
            [](const std::string& dir) {
              // The target is relative, so the link leads to the directory of 1.0.0 beside it. A
              // check that followed links would find a directory and accept it; the refusal shows
              // that the link itself is examined.
              std::filesystem::create_directory_symlink("1.0.0", dir);
            }},
       }) {
    SCOPED_TRACE(what);
    TestStore store;
    write_file(store.paths.installations_path, installations);
    write_file(store.paths.enabled_path, R"({"a.b":"1.0.0"})");
    // The version active beforehand has its directory, so the refusal can only concern 2.0.0.
    store.add_version("a.b", "1.0.0");
    const std::string dir = store.paths.plugins_dir + "/a.b/2.0.0";
    lay_out(dir);
    auto doc = enable(store.paths, "a.b", "2.0.0");
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "the files of a.b@2.0.0 are missing from the store (" +
                                       dir + "); install that version again");
    EXPECT_EQ(store.installations_text(), installations);
    EXPECT_EQ(store.enabled_text(), R"({"a.b":"1.0.0"})");
  }
}

}  // namespace
}  // namespace zelkon
