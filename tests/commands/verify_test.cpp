/*
 * Tests verify(), which compares the digests recorded in installations.json with those of the
 * version directories and lists the differences as problems in a report. Damage is part of a
 * successful result, not an error; verify_status() then turns the report into an exit status. The
 * tests record real digests, so a match or a mismatch comes from the files on disk.
 */
#include "commands/verify.h"

#include <gtest/gtest.h>

#include "install/digest.h"
#include "support/store.h"

namespace zelkon {
namespace {

using testing::TestStore;
using testing::write_file;

Json record(const std::string& version, const std::string& sha256) {
  return {{"sha256", sha256}, {"version", version}};
}

void write_registry(const TestStore& store, const Json& installations) {
  write_file(store.paths.installations_path, installations.dump());
}

// A record naming a place that is no version directory of the store (a
// hand-edited registry) is never read: ".." would name the widget's
// parent, and its digest would be taken as the version's.
TEST(Verify, ARecordThatNamesNoVersionDirectoryIsMissingAndNothingIsRead) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  // These are the true digests of the places the names lead to: ".." from a.b is the plugins
  // directory, the other three are a.b itself. If verify() followed a name, the digests would
  // agree and no problem would be reported.
  const std::string plugins = *digest(store.paths.plugins_dir);
  const std::string widget = *digest(store.paths.plugins_dir + "/a.b");
  for (const Json& versions :
       {Json{record("..", plugins)}, Json{record(".", widget)}, Json{record("1.0.0/..", widget)},
        Json{record("", widget)}}) {
    SCOPED_TRACE(versions.dump());
    write_registry(store, {{"a.b", {{"active", nullptr}, {"versions", versions}}}});
    auto report = verify(store.paths, std::nullopt);
    ASSERT_TRUE(report) << report.error().message;
    ASSERT_EQ((*report)["problems"].size(), 1u) << report->dump();
    EXPECT_EQ((*report)["problems"][0]["problem"], "missing");
    // Null, because no digest was taken for the record.
    EXPECT_EQ((*report)["problems"][0]["found"], nullptr);
  }
}

TEST(Verify, StatusTellsAReportWithProblemsFromOneWithout) {
  TestStore store;
  const std::string dir = store.add_version("a.b", "1.0.0");
  write_registry(store, {{"a.b", {{"active", nullptr},
                                  {"versions", {record("1.0.0", *digest(dir))}}}}});
  auto clean = verify(store.paths, "a.b");
  ASSERT_TRUE(clean);
  EXPECT_EQ(*clean, (Json{{"checked", 1}, {"problems", Json::array()}}));
  EXPECT_EQ(verify_status(*clean), 0);

  // Even an empty file changes the digest of the directory, so the version no longer matches its
  // record.
  write_file(dir + "/extra", "");
  auto damaged = verify(store.paths, "a.b");
  ASSERT_TRUE(damaged);
  EXPECT_EQ((*damaged)["problems"].size(), 1u);
  EXPECT_EQ(verify_status(*damaged), PROBLEMS_FOUND_STATUS);
}

}  // namespace
}  // namespace zelkon
