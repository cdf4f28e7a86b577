#include "store/lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <functional>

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

// Two stores may share a config root (only XDG_DATA_HOME differs): a
// writer of either changes enabled.json there, so the lock covers it too.
TEST(StoreLock, CoversTheConfigRootAsWellAsTheDataRoot) {
  testing::TempDir dir;
  const Paths paths{.plugins_dir = dir / "data/plugins",
                    .installations_path = dir / "data/installations.json",
                    .config_dir = dir / "config",
                    .enabled_path = dir / "config/enabled.json"};
  ASSERT_TRUE(create_store_directories(paths));
  {
    auto lock = StoreLock::acquire(paths);
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_FALSE(lock_is_free(dir / "data"));
    EXPECT_FALSE(lock_is_free(dir / "config"));
  }
  EXPECT_TRUE(lock_is_free(dir / "data"));
  EXPECT_TRUE(lock_is_free(dir / "config"));
}

// Starts `body` in a child that a hang cannot keep forever: a lock that
// waits for itself ends it by SIGALRM, which ends_well reports. The child
// begins once the pipe `gate` reads end of file, so that children start
// together.
pid_t start_in_child(const std::function<bool()>& body,
                     const int* gate = nullptr) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(60);
    char byte;
    if (gate) {
      ::close(gate[1]);
      (void)!::read(gate[0], &byte, 1);
    }
    ::_exit(body() ? 0 : 1);
  }
  return pid;
}

bool ends_well(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ends_well_in_child(const std::function<bool()>& body) {
  return ends_well(start_in_child(body));
}

// One directory as both roots is locked once: a second open of it would
// wait for the first forever.
TEST(StoreLock, ARootThatIsBothIsLockedOnce) {
  testing::TempDir dir;
  ASSERT_TRUE(create_store_directories(resolve_paths(dir / "a")));
  const Paths same{.plugins_dir = dir / "a/plugins",
                   .installations_path = dir / "a/installations.json",
                   .config_dir = dir / "a",
                   .enabled_path = dir / "a/enabled.json"};
  EXPECT_TRUE(ends_well_in_child([&] {
    auto lock = StoreLock::acquire(same);
    return lock && !lock_is_free(dir / "a");
  }));
}

// Two stores whose roots cross (one's data root is the other's config
// root) lock them in one order, or each would hold one and wait for the
// other.
TEST(StoreLock, CrossedRootsAreLockedInOneOrder) {
  testing::TempDir dir;
  ASSERT_TRUE(create_store_directories(resolve_paths(dir / "a")));
  ASSERT_TRUE(create_store_directories(resolve_paths(dir / "b")));
  const auto crossed = [&](const std::string& data, const std::string& config) {
    return Paths{.plugins_dir = dir / (data + "/plugins"),
                 .installations_path = dir / (data + "/installations.json"),
                 .config_dir = dir / config,
                 .enabled_path = dir / (config + "/enabled.json")};
  };
  const auto lock_often = [](const Paths& paths) {
    return [paths] {
      for (int i = 0; i < 20000; ++i) {
        if (!StoreLock::acquire(paths)) return false;
      }
      return true;
    };
  };
  const Paths ab = crossed("a", "b");
  const Paths ba = crossed("b", "a");
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t first = start_in_child(lock_often(ab), gate);
  const pid_t second = start_in_child(lock_often(ba), gate);
  ::close(gate[0]);
  ::close(gate[1]);
  EXPECT_TRUE(ends_well(first));
  EXPECT_TRUE(ends_well(second));
}

TEST(StoreLock, MissingDataRootIsAnError) {
  testing::TempDir dir;
  auto lock = StoreLock::acquire(resolve_paths(dir / "absent"));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace zelkon
