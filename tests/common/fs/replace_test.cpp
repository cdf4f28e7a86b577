#include "common/fs/replace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(ReplaceFile, GivesTheNewTextAndLeavesNoSibling) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  ASSERT_TRUE(fs::replace_file(path, "new\n"));
  EXPECT_EQ(read_file(path), "new\n");
  write_file(path, "old\n");
  ASSERT_TRUE(fs::replace_file(path, "newer\n"));
  EXPECT_EQ(read_file(path), "newer\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "enabled.tmp"));
  // A name with no extension, and a hidden one, take ".tmp" after it.
  ASSERT_TRUE(fs::replace_file(dir / ".hidden", "h"));
  ASSERT_TRUE(fs::replace_file(dir / "plain", "p"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
  }
}

// Whatever lies at the sibling's name is removed, never written through: a
// link there would otherwise carry the text to its target.
TEST(ReplaceFile, ALinkAtTheSiblingIsNotFollowed) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  write_file(dir / "victim", "untouched");
  std::filesystem::create_symlink(dir / "victim", dir / "enabled.tmp");
  ASSERT_TRUE(fs::replace_file(path, "new\n"));
  EXPECT_EQ(read_file(dir / "victim"), "untouched");
  EXPECT_EQ(read_file(path), "new\n");
}

// A replace that never reaches its rename leaves the old file as it was.
TEST(ReplaceFile, AFailedReplaceKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "enabled.json";
  write_file(path, "{\"old\": true}\n");
  std::filesystem::create_directory(dir / "enabled.tmp");
  auto replaced = fs::replace_file(path, "{}\n");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(read_file(path), "{\"old\": true}\n");
}

}  // namespace
}  // namespace zelkon
