#include "store/owned_directory.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a run killed while it owned a directory leaves: the directory, with
// `file` in it, and its mark. Made in a child that ends without clean-up.
std::string left_by_killed_run(const std::string& parent,
                               std::string_view prefix,
                               std::string_view purpose) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto dir = OwnedDirectory::create(parent, prefix, purpose);
    if (!dir) ::_exit(1);
    write_file(dir->path() + "/file", "x");
    (void)!::write(pipe_fds[1], dir->path().data(), dir->path().size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  char buffer[4096];
  const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

TEST(OwnedDirectory, IsMarkedWhileItLivesAndLeavesNothing) {
  TempDir tmp;
  {
    auto dir = OwnedDirectory::create(tmp.path(), ".trash-", "trash");
    ASSERT_TRUE(dir) << dir.error().message;
    const std::string name = stdfs::path(dir->path()).filename().string();
    EXPECT_TRUE(name.starts_with(".trash-"));
    EXPECT_EQ(name.size(), 13u);
    EXPECT_TRUE(stdfs::is_directory(dir->path()));
    auto mark = parse_json(read_file(dir->path() + ".zelkon"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(*mark, (Json{{"format", 1},
                           {"made_by", "zelkon"},
                           {"purpose", "trash"}}));
    write_file(dir->path() + "/tree/file", "x");
    // Its owner runs: no sweep takes it.
    sweep_leftovers(tmp.path(), ".trash-", "trash");
    EXPECT_TRUE(stdfs::exists(dir->path() + "/tree/file"));
  }
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});
}

// A mark that another user could open is a lock he could hold, keeping a
// killed run's directory from ever being cleared.
TEST(OwnedDirectory, TheMarkIsThisUsersAlone) {
  TempDir tmp;
  const mode_t old_mask = ::umask(022);
  auto dir = OwnedDirectory::create(tmp.path(), "zelkon-", "scratch");
  ::umask(old_mask);
  ASSERT_TRUE(dir) << dir.error().message;
  struct stat st;
  ASSERT_EQ(::lstat((dir->path() + ".zelkon").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(OwnedDirectory, TheMarkCarriesTheOwnersNote) {
  TempDir tmp;
  auto dir = OwnedDirectory::create(tmp.path(), ".staging-", "staging",
                                    {{"version", "1.2.3"}});
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(parse_json(read_file(dir->path() + ".zelkon")).value_or(Json()),
            (Json{{"format", 1},
                  {"made_by", "zelkon"},
                  {"purpose", "staging"},
                  {"version", "1.2.3"}}));
}

TEST(OwnedDirectory, AFailureToCreateLeavesNoMark) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  auto dir = OwnedDirectory::create(tmp / "file", "zelkon-", "scratch");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message, "Not a directory (os error 20)");
  auto missing = OwnedDirectory::create(tmp / "missing", "zelkon-", "scratch");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"file"});
}

TEST(OwnedDirectory, AKilledOwnersDirectoryIsSweptWithItsMark) {
  TempDir tmp;
  const std::string left = left_by_killed_run(tmp.path(), "zelkon-", "scratch");
  ASSERT_TRUE(stdfs::exists(left + "/file"));
  ASSERT_TRUE(stdfs::exists(left + ".zelkon"));
  // Another purpose's sweep, or another prefix's, is not for it.
  sweep_leftovers(tmp.path(), "zelkon-", "trash");
  sweep_leftovers(tmp.path(), ".trash-", "scratch");
  EXPECT_TRUE(stdfs::exists(left + "/file"));
  sweep_leftovers(tmp.path(), "zelkon-", "scratch");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{});
}

// Only a directory with a mark that zelkon wrote is taken: a name of the
// right shape, a mark of another content or kind, or a mark reached
// through a link is no proof.
TEST(OwnedDirectory, NothingWithoutOurMarkIsSwept) {
  TempDir tmp;
  const std::string dir = tmp / "d";
  // A true mark, to be reached through a link.
  stdfs::create_directories(tmp / "elsewhere");
  const std::string mark_text = read_file(
      left_by_killed_run(tmp / "elsewhere", "zelkon-", "scratch") + ".zelkon");
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make_mark;  // none: no mark
  } cases[] = {
      {"zelkon-Ab12Cd", nullptr},
      {"zelkon-backup", nullptr},
      {"zelkon-Ef34Gh",
       [](const std::string& p) { write_file(p, "{\"made_by\":\"someone\",\"purpose\":\"scratch\"}"); }},
      {"zelkon-Ij56Kl",
       [](const std::string& p) { write_file(p, "{\"made_by\":\"zelkon\",\"purpose\":\"trash\"}"); }},
      {"zelkon-Mn78Op", [](const std::string& p) { write_file(p, "not json"); }},
      {"zelkon-Qr90St", [](const std::string& p) { stdfs::create_directory(p); }},
      {"zelkon-Uv12Wx",
       [&](const std::string& p) {
         write_file(p + ".target", mark_text);
         stdfs::create_symlink(p + ".target", p);
       }},
      {"zelkon-Yz34Ab",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    const std::string path = tmp / ("d/" + std::string(c.name));
    write_file(path + "/keep", "user data");
    if (c.make_mark) c.make_mark(path + ".zelkon");
  }
  const auto before = names_in(dir);
  sweep_leftovers(dir, "zelkon-", "scratch");
  EXPECT_EQ(names_in(dir), before);
  for (const Case& c : cases) {
    EXPECT_EQ(read_file(tmp / ("d/" + std::string(c.name) + "/keep")),
              "user data")
        << c.name;
  }
}

// The mark proves the name beside it ours, and a link there is removed as
// a link: what it points to is not ours.
TEST(OwnedDirectory, ALinkInPlaceOfAMarkedDirectoryGoesAsALink) {
  TempDir tmp;
  stdfs::create_directories(tmp / "d");
  const std::string left = left_by_killed_run(tmp / "d", ".trash-", "trash");
  write_file(tmp / "outside/keep", "x");
  stdfs::remove_all(left);
  stdfs::create_directory_symlink(tmp / "outside", left);
  sweep_leftovers(tmp / "d", ".trash-", "trash");
  EXPECT_EQ(names_in(tmp / "d"), std::vector<std::string>{});
  EXPECT_EQ(read_file(tmp / "outside/keep"), "x");
}

// A mark whose lock is held belongs to a run that is still working.
TEST(OwnedDirectory, AMarkWhoseLockIsHeldIsPassedOver) {
  TempDir tmp;
  const std::string left = left_by_killed_run(tmp.path(), "zelkon-", "scratch");
  const int held = ::open((left + ".zelkon").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  sweep_leftovers(tmp.path(), "zelkon-", "scratch");
  EXPECT_TRUE(stdfs::exists(left + "/file"));
  ::close(held);
  sweep_leftovers(tmp.path(), "zelkon-", "scratch");
  EXPECT_FALSE(stdfs::exists(left));
  EXPECT_FALSE(stdfs::exists(left + ".zelkon"));
}

}  // namespace
}  // namespace zelkon
