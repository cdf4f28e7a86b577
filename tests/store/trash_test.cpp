#include "store/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/run.h"
#include "support/store.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::TestStore;
using testing::write_file;

// The ".trash-" entries of `dir`, marks included.
std::vector<std::string> trash_in(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : stdfs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".trash-")) found.push_back(name);
  }
  return found;
}

std::vector<std::string> trash_of(const TestStore& store) {
  return trash_in(store.dir / "store");
}

TEST(Trash, TakesTheTreeOutAtOnceAndDeletesItAtTheEnd) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  const std::string dir = store.paths.plugins_dir + "/a.b";
  {
    auto trash = Trash::take(store.paths, dir);
    ASSERT_TRUE(trash) << trash.error().message;
    EXPECT_FALSE(stdfs::exists(dir));
    const auto taken = trash_of(store);
    ASSERT_EQ(taken.size(), 2u);  // the directory and its mark
    EXPECT_TRUE(stdfs::exists(store.dir / ("store/" + taken[0].substr(0, 13) +
                                           "/tree/1.0.0/manifest.json")));
  }
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
}

TEST(Trash, PutBackRestoresTheTreeWhereItWas) {
  TestStore store;
  const std::string version = store.add_version("a.b", "1.0.0");
  const std::string dir = store.paths.plugins_dir + "/a.b";
  {
    auto trash = Trash::take(store.paths, dir);
    ASSERT_TRUE(trash) << trash.error().message;
    ASSERT_FALSE(stdfs::exists(dir));
    ASSERT_TRUE(trash->put_back());
  }
  EXPECT_TRUE(stdfs::exists(version + "/manifest.json"));
  EXPECT_TRUE(stdfs::exists(version + "/main.qml"));
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
}

TEST(Trash, ALinkGoesAsALinkAndAMissingPathIsNothingToDo) {
  TestStore store;
  write_file(store.dir / "outside/keep", "x");
  const std::string link = store.paths.plugins_dir + "/a.b";
  stdfs::create_directory_symlink(store.dir / "outside", link);
  discard_tree(store.paths, link);
  discard_tree(store.paths, store.paths.plugins_dir + "/missing");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(link)));
  EXPECT_TRUE(stdfs::exists(store.dir / "outside/keep"));
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
}

// A plugins directory on another file system than the data root: one
// rename cannot bring a widget to the data root, so the trash is kept
// beside it, and the widget leaves its place whole, never deleted where
// readers see half of it.
TEST(Trash, ATreeOnAnotherFileSystemIsTakenWholeAllTheSame) {
  TestStore store;
  struct stat store_fs, shm_fs;
  if (::stat("/dev/shm", &shm_fs) != 0 ||
      ::stat((store.dir / "store").c_str(), &store_fs) != 0 ||
      shm_fs.st_dev == store_fs.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char pattern[] = "/dev/shm/zelkon-trash-test-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::string elsewhere = pattern;
  stdfs::remove(store.paths.plugins_dir);
  stdfs::create_directory_symlink(elsewhere, store.paths.plugins_dir);
  const std::string version = store.add_version("a.b", "1.0.0");
  const std::string dir = store.paths.plugins_dir + "/a.b";
  {
    auto trash = Trash::take(store.paths, dir);
    ASSERT_TRUE(trash) << trash.error().message;
    EXPECT_FALSE(stdfs::exists(dir));
    const auto taken = trash_in(elsewhere);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(stdfs::exists(elsewhere + "/" + taken[0].substr(0, 13) +
                              "/tree/1.0.0/main.qml"));
  }
  EXPECT_EQ(trash_in(elsewhere), std::vector<std::string>{});
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
  stdfs::remove_all(elsewhere);
}

// Trash that a killed run left, made in a child that ends without its
// clean-up.
void leave_trash(const TestStore& store, const std::string& path,
                 const Json& note = Json::object()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto trash = Trash::take(store.paths, path, note);
    ::_exit(trash ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// With --root naming a folder in use, the data root holds the user's own
// files: a ".trash-" name is no proof that zelkon made it.
TEST(Trash, EmptyingRemovesOnlyTrashThatZelkonMade) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  leave_trash(store, store.paths.plugins_dir + "/a.b");
  ASSERT_EQ(trash_of(store).size(), 2u);
  write_file(store.dir / "store/.trash-Ab12Cd/tree/f", "user data");
  write_file(store.dir / "store/.trash-Zz99Yy", "user data");
  write_file(store.dir / "store/.trash-notes/f", "user data");
  write_file(store.dir / "store/.trashy", "user data");
  write_file(store.dir / "store/installations.json", "{}");
  empty_trash(store.paths);
  std::vector<std::string> left = trash_of(store);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".trash-Ab12Cd", ".trash-Zz99Yy",
                                            ".trash-notes"}));
  EXPECT_EQ(testing::read_file(store.dir / "store/.trash-Ab12Cd/tree/f"),
            "user data");
  EXPECT_TRUE(stdfs::exists(store.dir / "store/.trashy"));
  EXPECT_TRUE(stdfs::exists(store.dir / "store/installations.json"));
  EXPECT_TRUE(stdfs::is_directory(store.paths.plugins_dir));
}

// A remove killed after it took the widget out and before the registry
// stopped listing it: the next writer puts the widget back, and empties
// only the trash of a remove that the registry records.
TEST(Trash, AWidgetTheRegistryStillListsGoesBackInsteadOfAway) {
  const struct {
    const char* what;
    const char* installations;  // nullptr: a directory in its place
    bool back;                  // the widget is in place again
    bool kept;                  // the trash is still there
  } cases[] = {
      {"listed", R"({"a.b":{"active":null,"versions":[]}})", true, false},
      {"not listed", "{}", false, false},
      {"unreadable registry", nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestStore store;
    const std::string version = store.add_version("a.b", "1.0.0");
    leave_trash(store, store.paths.plugins_dir + "/a.b", {{"widget", "a.b"}});
    ASSERT_FALSE(stdfs::exists(version));
    if (c.installations) {
      write_file(store.paths.installations_path, c.installations);
    } else {
      stdfs::create_directories(store.paths.installations_path + "/x");
    }
    empty_trash(store.paths);
    EXPECT_EQ(stdfs::exists(version + "/manifest.json"), c.back);
    EXPECT_EQ(trash_of(store).size(), c.kept ? 2u : 0u);
  }
}

// What cannot be deleted (an immutable file) stays, marked; everything
// else goes, also what the listing gives after it.
TEST(Trash, EmptyingCarriesOnPastAFileThatCannotBeDeleted) {
  TestStore store;
  const std::string version = store.add_version("a.b", "1.0.0");
  for (int i = 0; i < 8; ++i) {
    write_file(version + "/f" + std::to_string(i), "x");
  }
  write_file(version + "/sub/g", "x");
  // The first file of the listing, so that a removal that stops there
  // leaves all the rest.
  std::string stuck;
  for (const auto& e : stdfs::directory_iterator(version)) {
    if (e.is_regular_file()) {
      stuck = e.path().filename().string();
      break;
    }
  }
  const std::string stuck_path = version + "/" + stuck;
  if (testing::run_program({"chattr", "+i", stuck_path}).status != 0) {
    GTEST_SKIP() << "no immutable files here (chattr needs root and ext4)";
  }
  leave_trash(store, store.paths.plugins_dir + "/a.b");
  const auto left = trash_of(store);
  ASSERT_EQ(left.size(), 2u);
  const std::string trash = store.dir / ("store/" + left[0].substr(0, 13));
  const std::string tree = trash + "/tree/1.0.0";
  empty_trash(store.paths);
  std::vector<std::string> remaining;
  for (const auto& e : stdfs::recursive_directory_iterator(trash)) {
    remaining.push_back(stdfs::relative(e.path(), trash).string());
  }
  std::sort(remaining.begin(), remaining.end());
  (void)testing::run_program({"chattr", "-i", tree + "/" + stuck});
  EXPECT_EQ(remaining, (std::vector<std::string>{"tree", "tree/1.0.0",
                                                 "tree/1.0.0/" + stuck}));
  EXPECT_EQ(trash_of(store).size(), 2u) << "the mark must stay";
}

}  // namespace
}  // namespace zelkon
