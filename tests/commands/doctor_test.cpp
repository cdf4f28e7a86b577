#include "commands/doctor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

class DoctorTest : public ::testing::Test {
 protected:
  Json report() {
    auto result = doctor(paths);
    EXPECT_TRUE(result);
    return result ? *result : Json();
  }

  void link(const std::string& target, const std::string& at) {
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  }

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
  EXPECT_EQ(first.size(), 5u);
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

TEST_F(DoctorTest, PluginsThatIsAFileIsNoStore) {
  write_file(paths.plugins_dir, "");
  EXPECT_EQ(report()["store_writable"], false);
}

TEST_F(DoctorTest, StoreRootIsTheDataRootAsText) {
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

}  // namespace
}  // namespace zelkon
