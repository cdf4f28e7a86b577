/*
 * Tests doctor(), which turns a Paths value into a JSON report on the store, its two registry
 * files and the signature keys. The fixture points the paths into a temporary directory and
 * creates nothing at them, so a test first builds the files, folders or links it needs and then
 * calls report(). Since report() runs doctor() afresh, a test can change the disk between two
 * calls and compare the results.
 */
#include "commands/doctor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/signing.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

class DoctorTest : public ::testing::Test {
 protected:
  // EXPECT_TRUE, because the ASSERT macros need a void function; on failure a null Json is
  // returned instead of dereferencing an empty result.
  Json report() {
    auto result = doctor(paths);
    EXPECT_TRUE(result);
    return result ? *result : Json();
  }

  // The target need not exist. A failed ASSERT_EQ leaves only this helper, not the test that
  // called it.
  void link(const std::string& target, const std::string& at) {
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  }

  // Must stay above paths: members are initialised in declaration order, and the initialiser of
  // paths reads temp.
  TempDir temp;
  Paths paths{
      .plugins_dir = temp / "data/plugins",
      .installations_path = temp / "data/installations.json",
      .config_dir = temp / "config",
      .enabled_path = temp / "config/enabled.json",
  };
};

TEST_F(DoctorTest, MembersFollowWhatExists) {
  Json first = report();
  EXPECT_EQ(first.size(), 6u);
  EXPECT_EQ(first["signatures"], (Json{{"checking", false}}));
  EXPECT_EQ(first["store_root"], temp / "data");
  EXPECT_EQ(first["store_writable"], false);
  EXPECT_EQ(first["state_file"], false);
  EXPECT_EQ(first["enabled_file"], false);
  EXPECT_TRUE(first["orvix_available"].is_boolean());

  // Existence is all that counts: a directory stands for a registry file.
  std::filesystem::create_directories(paths.plugins_dir);
  write_file(paths.installations_path, "not even JSON");
  std::filesystem::create_directories(paths.enabled_path);
  Json second = report();
  EXPECT_EQ(second["store_writable"], true);
  EXPECT_EQ(second["state_file"], true);
  EXPECT_EQ(second["enabled_file"], true);
}

TEST_F(DoctorTest, LinksAreFollowed) {
  write_file(temp / "real/file", "");
  link(temp / "real", paths.plugins_dir);
  link(temp / "real/file", paths.installations_path);
  link(temp / "nowhere", paths.enabled_path);
  Json result = report();
  EXPECT_EQ(result["store_writable"], true);
  EXPECT_EQ(result["state_file"], true);
  EXPECT_EQ(result["enabled_file"], false);  // dangling
}

// The registry files only have to exist, but the plugins path has to be a directory as well.
TEST_F(DoctorTest, PluginsThatIsAFileIsNoStore) {
  write_file(paths.plugins_dir, "");
  EXPECT_EQ(report()["store_writable"], false);
}

TEST_F(DoctorTest, StoreRootIsTheDataRootAsText) {
  // A relative root stays relative and a doubled slash is dropped. The byte FF is not valid UTF-8,
  // which JSON text must be, so it comes out as U+FFFD, encoded EF BF BD.
  const struct {
    std::string plugins_dir;
    std::string store_root;
  } cases[] = {
      {"R/plugins", "R"},
      {"R//plugins", "R"},
      {"/plugins", "/"},
      {"R/\xFF/plugins", "R/\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    paths.plugins_dir = c.plugins_dir;
    EXPECT_EQ(report()["store_root"], c.store_root) << c.plugins_dir;
  }
}

// Checking is on with the folder, empty or not; keys that cannot be read
// are reported as every install would meet them.
TEST_F(DoctorTest, SignaturesReportTheTrustedKeys) {
  const std::string keys = temp / "config/trusted-keys";
  std::filesystem::create_directories(keys);
  // Sets the mode explicitly, as the one create_directories gives depends on the umask.
  std::filesystem::permissions(keys, std::filesystem::perms(0755));
  EXPECT_EQ(report()["signatures"],
            (Json{{"checking", true}, {"folder", keys}, {"keys", 0}}));

  write_file(keys + "/a.pub", testing::make_key().public_file());
  write_file(keys + "/b.pub", testing::make_key().public_file());
  EXPECT_EQ(report()["signatures"]["keys"], 2);

  // One bad file beside two good ones turns the count from 2 to null and adds the problem.
  write_file(keys + "/c.pub", "not a key");
  const Json broken = report()["signatures"];
  EXPECT_EQ(broken["keys"], nullptr);
  EXPECT_EQ(broken["problem"], "cannot read the trusted key " + keys +
                                   "/c.pub: line 1 does not start with \"untrusted comment: "
                                   "\", as a minisign public key does");
}

}  // namespace
}  // namespace zelkon
