#include "store/trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/store.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::TestStore;
using testing::write_file;

// The ".trash-" entries of the data root.
std::vector<std::string> trash_of(const TestStore& store) {
  std::vector<std::string> found;
  for (const auto& e : stdfs::directory_iterator(store.dir / "store")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".trash-")) found.push_back(name);
  }
  return found;
}

TEST(Trash, TakesTheTreeOutAtOnceAndDeletesItAtTheEnd) {
  TestStore store;
  store.add_version("a.b", "1.0.0");
  const std::string dir = store.paths.plugins_dir + "/a.b";
  {
    const Trash trash = Trash::take(store.paths, dir);
    EXPECT_FALSE(stdfs::exists(dir));
    const auto taken = trash_of(store);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(stdfs::exists(store.dir / ("store/" + taken[0] +
                                           "/tree/1.0.0/manifest.json")));
  }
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

// One rename cannot cross file systems: such a tree is deleted in place.
TEST(Trash, ATreeOnAnotherFileSystemIsDeletedWhereItIs) {
  TestStore store;
  struct stat store_fs, shm_fs;
  if (::stat("/dev/shm", &shm_fs) != 0 ||
      ::stat((store.dir / "store").c_str(), &store_fs) != 0 ||
      shm_fs.st_dev == store_fs.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  char pattern[] = "/dev/shm/zelkon-trash-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::string elsewhere = pattern;
  write_file(elsewhere + "/tree/file", "x");
  discard_tree(store.paths, elsewhere + "/tree");
  EXPECT_FALSE(stdfs::exists(elsewhere + "/tree"));
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
  stdfs::remove_all(elsewhere);
}

TEST(Trash, EmptyingRemovesOnlyTrash) {
  TestStore store;
  write_file(store.dir / "store/.trash-Ab12Cd/tree/f", "x");
  write_file(store.dir / "store/.trash-Zz99Yy", "x");
  write_file(store.dir / "store/.trashy", "kept");
  write_file(store.dir / "store/installations.json", "{}");
  empty_trash(store.paths);
  EXPECT_EQ(trash_of(store), std::vector<std::string>{});
  EXPECT_TRUE(stdfs::exists(store.dir / "store/.trashy"));
  EXPECT_TRUE(stdfs::exists(store.dir / "store/installations.json"));
  EXPECT_TRUE(stdfs::is_directory(store.paths.plugins_dir));
}

}  // namespace
}  // namespace zelkon
