#include "store/lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

// Whether another process could take the lock right now.
bool lock_is_free(const std::string& data_root) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(data_root.c_str(), O_RDONLY | O_DIRECTORY);
    ::_exit(::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StoreLock, HeldUntilDestroyed) {
  testing::TempDir dir;
  const Paths paths = resolve_paths(dir / "store");
  ASSERT_TRUE(create_store_directories(paths));
  EXPECT_TRUE(lock_is_free(dir / "store"));
  {
    auto lock = StoreLock::acquire(paths);
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_FALSE(lock_is_free(dir / "store"));
  }
  EXPECT_TRUE(lock_is_free(dir / "store"));
}

TEST(StoreLock, MissingDataRootIsAnError) {
  testing::TempDir dir;
  auto lock = StoreLock::acquire(resolve_paths(dir / "absent"));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelkon
