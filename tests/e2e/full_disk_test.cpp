// A store whose file system fills up, or whose data root cannot be written,
// while TMPDIR lies elsewhere: the install stages its copy in TMPDIR, places
// the version, and then cannot write installations.json, nor make the trash
// that would take the version out. The version must not stay unrecorded.
// Both need root: a file system of its own in a mount namespace, and another
// user for whom the data root is not writable.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

const std::string VERSION_DIR = "/plugins/" + SAMPLE_ID + "/1.0.0";

// A failed install left the store as if it had not run: no version, none
// listed, nothing for a sweep; and the same install then succeeds, where
// an unrecorded version made it answer "version already installed".
void expect_undone(const std::string& root, const std::string& tmpdir,
                   const RunResult& failed) {
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(failed.out, "");
  EXPECT_FALSE(stdfs::exists(root + VERSION_DIR)) << failed.err;
  const Json registry = registry_file(root + "/installations.json");
  EXPECT_TRUE(registry.is_null() || registry == Json::object()) << registry.dump();
  EXPECT_EQ(leftovers(root, tmpdir), std::vector<std::string>{});
}

// tmpfs mounted at a directory in a mount namespace of this test's own, so
// that it goes with the test process however the test ends.
class SmallFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "a file system of the test's own needs root";
    }
    stdfs::create_directories(mount_point);
    stdfs::create_directories(tmpdir);
  }
  void TearDown() override { ::umount(mount_point.c_str()); }

  // A fresh file system at mount_point with the store's directories made,
  // and room for `free_inodes` more files or directories.
  void remount(unsigned long free_inodes) {
    ::umount(mount_point.c_str());
    ASSERT_EQ(::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=16m"), 0);
    stdfs::create_directories(root + "/plugins");
    stdfs::create_directories(root + "/config");
    struct statvfs st;
    ASSERT_EQ(::statvfs(mount_point.c_str(), &st), 0);
    const unsigned long used = st.f_files - st.f_ffree;
    const std::string limit = "size=16m,nr_inodes=" + std::to_string(used + free_inodes);
    ASSERT_EQ(::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT, limit.c_str()), 0)
        << limit;
  }

  RunResult install() const {
    return run_zelkon({"--root", root, "install", source}, {.env = {{"TMPDIR", tmpdir}}});
  }

  TempDir dir;
  const std::string mount_point = dir / "small";
  const std::string root = mount_point + "/store";
  const std::string tmpdir = dir / "tmp";  // on another file system
  const std::string source = dir / "widget";
};

// Every count of free inodes from none up to what the install needs: the
// install fails wherever it runs out, and the counts that let it place the
// version but not write installations.json are among them. A rename back
// into its staging directory needs no inode, where the trash needs two.
TEST_F(SmallFileSystem, AFullDiskLeavesNoUnrecordedVersion) {
  write_widget(source);
  for (int i = 0; i < 4; ++i) write_file(source + "/data/" + std::to_string(i), "x");
  int failed_after_placing = 0;
  bool installed = false;
  for (unsigned long free_inodes = 0; free_inodes < 40 && !installed; ++free_inodes) {
    SCOPED_TRACE(std::to_string(free_inodes) + " free inodes");
    remount(free_inodes);
    if (HasFatalFailure()) return;
    const RunResult r = install();
    if (r.status == 0) {
      installed = true;
      EXPECT_TRUE(stdfs::exists(root + VERSION_DIR + "/manifest.json"));
      break;
    }
    EXPECT_NE(r.err.find("No space left on device (os error 28)"), std::string::npos)
        << r.err;
    // installations.json is written only once the version is in place.
    if (r.err.starts_with("Error: cannot write " + root + "/installations.json\n")) {
      ++failed_after_placing;
    }
    expect_undone(root, tmpdir, r);
    ASSERT_EQ(::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_REMOUNT,
                      "size=16m,nr_inodes=10000"),
              0);
    const RunResult again = install();
    EXPECT_EQ(again.status, 0) << again.err;
  }
  EXPECT_TRUE(installed) << "no count of free inodes was enough";
  EXPECT_GT(failed_after_placing, 0) << "no run ran out after placing its version";
}

RunResult as_nobody(const std::string& root, const std::string& tmpdir,
                    const std::vector<std::string>& args) {
  std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534",
                                "--clear-groups", ZELKON_BINARY, "--root", root};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, {.env = {{"TMPDIR", tmpdir}}});
}

// A root that its user cannot write: the install fails on installations.json
// with the version placed, and no trash can be made there. The report names
// the registry file, as the report of enable names enabled.json.
TEST(UnwritableRoot, FailsNamingTheRegistryFileWithNothingLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "root is needed to be another user";
  TempDir dir;
  const std::string root = dir / "store";
  const std::string tmpdir = dir / "tmp";
  const std::string source = dir / "widget";
  write_widget(source);
  stdfs::create_directories(tmpdir);
  for (const std::string& path : {dir.path(), tmpdir}) ::chmod(path.c_str(), 0777);
  // Made by nobody, lock files included, as his own store would be.
  ASSERT_EQ(as_nobody(root, tmpdir, {"disable", SAMPLE_ID}).status, 0);

  ::chmod(root.c_str(), 0555);
  const RunResult r = as_nobody(root, tmpdir, {"install", source});
  EXPECT_EQ(r.err, "Error: cannot write " + root +
                       "/installations.json\n\nCaused by:\n    Permission denied (os error 13)\n");
  expect_undone(root, tmpdir, r);

  ::chmod(root.c_str(), 0755);
  ASSERT_EQ(as_nobody(root, tmpdir, {"install", source}).status, 0);
  const std::string config = root + "/config";
  ::chmod(config.c_str(), 0555);
  const RunResult enabled = as_nobody(root, tmpdir, {"enable", SAMPLE_ID});
  EXPECT_EQ(enabled.status, 1);
  EXPECT_EQ(enabled.err, "Error: cannot write " + config +
                             "/enabled.json\n\nCaused by:\n    Permission denied (os error 13)\n");
  ::chmod(config.c_str(), 0755);
}

}  // namespace
}  // namespace zelkon::testing
