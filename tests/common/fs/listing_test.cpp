#include "common/fs/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/tree_probe.h"

namespace zelkon::fs {
namespace {

using testing::TempDir;

// File systems that report no type in their listings (DT_UNKNOWN) leave the
// answer to a system call; links count as what they point to.
TEST(IsDirectoryEntry, AsksTheSystemWhenTheListingGivesNoType) {
  TempDir dir;
  testing::make_one_of_each_kind(dir.path());
  const std::pair<const char*, bool> cases[] = {
      {"file", false},         {"dir", true},       {"link_to_dir", true},
      {"link_to_file", false}, {"dangling", false}, {"fifo", false},
      {"missing", false},
  };
  for (const auto& [name, is_dir] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_directory_entry(dir.path(), {name, DT_UNKNOWN}), is_dir);
    EXPECT_EQ(is_directory_entry(dir.path(), {name, DT_LNK}), is_dir);
  }
}

// A type the listing gives is taken as it is, without a system call.
TEST(IsDirectoryEntry, TrustsATypeTheListingGives) {
  TempDir dir;
  testing::make_one_of_each_kind(dir.path());
  EXPECT_FALSE(is_directory_entry(dir.path(), {"dir", DT_REG}));
  EXPECT_TRUE(is_directory_entry(dir.path(), {"file", DT_DIR}));
}

TEST(ListDirectory, ListsEveryEntryButDotAndDotDotAgainAndAgain) {
  TempDir dir;
  testing::make_one_of_each_kind(dir.path());
  auto fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int pass = 0; pass < 2; ++pass) {
    auto entries = list_directory_at(fd);
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const DirEntry& e : *entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dangling", "dir", "fifo",
                                               "file", "link_to_dir",
                                               "link_to_file"}));
  }
  ::close(fd);
}

}  // namespace
}  // namespace zelkon::fs
