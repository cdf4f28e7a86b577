#include "common/fs/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

// Whatever lies at the sibling's name, left by a killed run or put there
// by someone, is removed, never opened: a link there would otherwise carry
// the text to its target.
TEST(ReplaceFile, WhatLiesAtTheSiblingIsRemovedNotOpened) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&, const std::string& tmp)> place;
  } cases[] = {
      {"a leftover file", [](const TempDir&, const std::string& tmp) {
         write_file(tmp, "{\"half\": ");
       }},
      {"a link to a file", [](const TempDir& dir, const std::string& tmp) {
         std::filesystem::create_symlink(dir / "victim", tmp);
       }},
      {"a dangling link", [](const TempDir& dir, const std::string& tmp) {
         std::filesystem::create_symlink(dir / "nowhere", tmp);
       }},
      {"a FIFO", [](const TempDir&, const std::string& tmp) {
         ASSERT_EQ(::mkfifo(tmp.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "victim", "untouched");
    const std::string path = dir / "enabled.json";
    const std::string tmp = dir / "enabled.tmp";
    c.place(dir, tmp);
    ASSERT_TRUE(fs::replace_file(path, "new\n"));
    EXPECT_EQ(read_file(path), "new\n");
    EXPECT_EQ(read_file(dir / "victim"), "untouched");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tmp)));
  }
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
