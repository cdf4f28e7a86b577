#include "common/fs/directory_stack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/tree_probe.h"

namespace zelkon::fs {
namespace {

using testing::TempDir;

constexpr size_t LEVELS = DirectoryStack::HELD_DIRECTORIES * 3;

std::string chain(size_t levels) {
  std::string path;
  for (size_t i = 0; i < levels; ++i) path += "/l" + std::to_string(i);
  return path;
}

ino_t inode_of(int fd) {
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);
  return st.st_ino;
}

DirectoryStack start_at(const std::string& path) {
  auto root = DirectoryStack::start(
      Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  EXPECT_TRUE(root);
  return std::move(*root);
}

// Down and back up a chain three times as deep as the descriptors it may
// hold: each level on the way up is the very directory it was on the way
// down, and the open descriptors never pass the bound.
TEST(DirectoryStack, HoldsABoundedNumberOfDescriptorsAtAnyDepth) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + chain(LEVELS));
  const int before = testing::open_descriptor_count();
  DirectoryStack dirs = start_at(dir.path());
  std::vector<ino_t> down{inode_of(dirs.current())};
  for (size_t i = 0; i < LEVELS; ++i) {
    ASSERT_TRUE(dirs.enter("l" + std::to_string(i)));
    down.push_back(inode_of(dirs.current()));
    EXPECT_LE(testing::open_descriptor_count() - before,
              static_cast<int>(DirectoryStack::HELD_DIRECTORIES));
  }
  EXPECT_EQ(dirs.depth(), LEVELS);
  while (dirs.depth() > 0) {
    ASSERT_TRUE(dirs.leave());
    EXPECT_EQ(inode_of(dirs.current()), down[dirs.depth()]);
  }
}

// A directory moved elsewhere while the walk is below it is not taken for
// the one the walk came from.
TEST(DirectoryStack, RefusesAParentThatIsNoLongerTheSame) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + chain(LEVELS));
  DirectoryStack dirs = start_at(dir.path());
  for (size_t i = 0; i < LEVELS; ++i) {
    ASSERT_TRUE(dirs.enter("l" + std::to_string(i)));
  }
  // l1/l2 leaves l1 for the root: l2's ".." is now the root, not l1.
  ASSERT_EQ(std::rename((dir.path() + chain(3)).c_str(),
                        (dir / "moved").c_str()),
            0);
  Status left;
  while (left && dirs.depth() > 0) left = dirs.leave();
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().message,
            "a directory was moved while the tree was walked");
  EXPECT_EQ(dirs.depth(), 3u);
}

}  // namespace
}  // namespace zelkon::fs
