#include "store/lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <functional>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

// Whether another process could take the lock of `root` right now.
bool lock_is_free(const std::string& root) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open((root + "/zelkon.lock").c_str(), O_RDONLY);
    if (fd < 0 && errno == ENOENT) ::_exit(0);  // not made yet: nobody holds it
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
  EXPECT_EQ(lock.error().message,
            "cannot open the store lock " + dir / "absent/zelkon.lock");
  ASSERT_TRUE(lock.error().cause);
  EXPECT_EQ(lock.error().cause->message,
            "No such file or directory (os error 2)");
}

// A flock needs no more than an open descriptor: the lock files are made
// for this user alone, and one that anyone else could open is refused.
TEST(StoreLock, TheLockFilesAreThisUsersAlone) {
  testing::TempDir dir;
  const Paths paths = resolve_paths(dir / "store");
  ASSERT_TRUE(create_store_directories(paths));
  {
    ::umask(0);  // the mode asked for, not one the mask narrowed
    auto lock = StoreLock::acquire(paths);
    ::umask(022);
    ASSERT_TRUE(lock) << lock.error().message;
  }
  for (const std::string& root : {dir / "store", dir / "store/config"}) {
    struct stat st;
    ASSERT_EQ(::lstat((root + "/zelkon.lock").c_str(), &st), 0) << root;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << root;
  }
}

TEST(StoreLock, ALockFileThatOthersCouldOpenIsRefused) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> arrange;
  } cases[] = {
      {"open to the group and others",
       [](const std::string& lock) {
         testing::write_file(lock, "");
         ::chmod(lock.c_str(), 0644);
       }},
      {"a symbolic link",
       [](const std::string& lock) {
         testing::write_file(lock + ".target", "");
         ::chmod((lock + ".target").c_str(), 0600);
         ::symlink((lock + ".target").c_str(), lock.c_str());
       }},
      {"a directory",
       [](const std::string& lock) { ::mkdir(lock.c_str(), 0700); }},
      {"a FIFO", [](const std::string& lock) { ::mkfifo(lock.c_str(), 0600); }},
      {"another user's file",
       [](const std::string& lock) {
         testing::write_file(lock, "");
         ::chmod(lock.c_str(), 0600);
         if (::chown(lock.c_str(), 65534, 65534) != 0) ::unlink(lock.c_str());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const Paths paths = resolve_paths(dir / "store");
    ASSERT_TRUE(create_store_directories(paths));
    const std::string lock_path = dir / "store/zelkon.lock";
    c.arrange(lock_path);
    struct stat st;
    if (::lstat(lock_path.c_str(), &st) != 0) {
      GTEST_SKIP() << "another user's file needs root to make";
    }
    auto lock = StoreLock::acquire(paths);
    ASSERT_FALSE(lock);
    const std::string refused = "the store lock " + lock_path +
                                " is not a file that only this user can open";
    const std::string as_link = "cannot open the store lock " + lock_path;
    EXPECT_TRUE(lock.error().message == refused ||
                lock.error().message == as_link)
        << lock.error().message;
  }
}

}  // namespace
}  // namespace zelkon
