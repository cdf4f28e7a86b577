#include "common/fs/file_lock.h"

#include <gtest/gtest.h>
#include <fcntl.h>

#include "common/fs.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

fs::Fd open_dir(const std::string& path) {
  auto fd = fs::open(path, O_RDONLY | O_DIRECTORY);
  EXPECT_TRUE(fd) << fd.error().message;
  return fd ? std::move(*fd) : fs::Fd();
}

// flock locks belong to an open of the file, so two opens in one process
// stand for two processes.
TEST(FileLock, AHeldLockIsNotTakenUntilItsHolderLetsGo) {
  testing::TempDir dir;
  fs::Fd holder = open_dir(dir.path());
  fs::Fd other = open_dir(dir.path());
  auto first = fs::try_lock_exclusive(holder.get());
  ASSERT_TRUE(first && *first);
  auto second = fs::try_lock_exclusive(other.get());
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  holder = fs::Fd();
  auto again = fs::try_lock_exclusive(other.get());
  ASSERT_TRUE(again);
  EXPECT_TRUE(*again);
  EXPECT_TRUE(fs::lock_exclusive(other.get()));  // a holder takes it again
  fs::Fd third = open_dir(dir.path());
  auto blocked = fs::try_lock_exclusive(third.get());
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(*blocked);
}

TEST(FileLock, ABadDescriptorIsTheSystemsError) {
  auto blocking = fs::lock_exclusive(-1);
  ASSERT_FALSE(blocking);
  EXPECT_EQ(blocking.error().message, "Bad file descriptor (os error 9)");
  auto trying = fs::try_lock_exclusive(-1);
  ASSERT_FALSE(trying);
  EXPECT_EQ(trying.error().message, "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace zelkon
