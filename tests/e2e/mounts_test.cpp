// Stores with mounts in them: a plugins directory bind-mounted from
// elsewhere, a widget directory or config root mounted read-only. Each run
// is made in a mount namespace of its own, so the mounts go with it; that
// needs root.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

const std::string OTHER = "org.example.other";

bool can_mount() {
  return run_program({"unshare", "-m", "mount", "--bind", "/", "/mnt"}).status == 0;
}

// Runs `mounts` (shell commands) and then zelkon with `args`, in a mount
// namespace that ends with the run.
RunResult run_with_mounts(const Workspace& ws, const std::string& mounts,
                          const std::vector<std::string>& args,
                          const RunOptions::Env& env = {}) {
  std::vector<std::string> argv{"unshare", "-m", "sh", "-c",
                                mounts + " && exec \"$@\"", "sh", ZELKON_BINARY};
  for (const std::string& a : ws.args(args)) argv.push_back(a);
  return run_program(argv, ws.options(env));
}

std::string read_only(const std::string& dir) {
  return "mount --bind '" + dir + "' '" + dir + "' && mount -o remount,bind,ro '" +
         dir + "' '" + dir + "'";
}

Json registry(const Workspace& ws, const std::string& name) {
  return registry_file(ws.root() + "/" + name);
}

class Mounts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!can_mount()) GTEST_SKIP() << "mount namespaces need root";
    ws.install(SAMPLE_ID, "1.0.0");
    ws.install(SAMPLE_ID, "2.0.0");
    const RunResult enabled = ws.run({"enable", SAMPLE_ID});
    ASSERT_EQ(enabled.status, 0) << enabled.err;
    ws.install(OTHER, "1.0.0");
  }

  Workspace ws;
};

// A bind mount shows the device number of what it mounts, yet no rename
// crosses it: the widget goes into a trash that a rename reaches, and is
// never deleted file by file where readers look.
TEST_F(Mounts, RemoveUnderABindMountedPluginsDirectoryDeletesNothingInPlace) {
  const std::string elsewhere = ws.root() + "/../elsewhere";
  stdfs::rename(ws.root() + "/plugins", elsewhere);
  stdfs::create_directory(ws.root() + "/plugins");
  const std::string trace = ws.root() + "/../trace";
  const RunResult r = run_with_mounts(
      ws, "mount --bind '" + elsewhere + "' '" + ws.root() + "/plugins'",
      {"remove", SAMPLE_ID}, {{"ZELKON_TRACE", trace}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(stdfs::exists(elsewhere + "/" + SAMPLE_ID));
  EXPECT_TRUE(stdfs::exists(elsewhere + "/" + OTHER + "/1.0.0/manifest.json"));
  const std::string in_place =
      "\t" + stdfs::canonical(ws.root()).string() + "/plugins/" + SAMPLE_ID + "/";
  const std::string changes = read_file(trace);
  EXPECT_NE(changes.find("unlink\t"), std::string::npos)
      << "the trace saw no deletion at all";
  for (size_t at = changes.find("unlink\t"); at != std::string::npos;
       at = changes.find("unlink\t", at + 1)) {
    EXPECT_NE(changes.compare(at + 6, in_place.size(), in_place), 0)
        << "deleted in place: " << changes.substr(at, changes.find('\n', at) - at);
  }
  for (const auto& e : stdfs::directory_iterator(elsewhere)) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".trash-"))
        << "trash left: " << e.path();
  }
}

// A widget directory that no rename can move (a mount point, read-only
// here) is not deleted, and the remove fails with the store as it was.
TEST_F(Mounts, RemoveOfAReadOnlyWidgetMountFailsWithTheStoreAsItWas) {
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  const Snapshot before = snapshot(ws.root());
  const RunResult r = run_with_mounts(ws, read_only(widget), {"remove", SAMPLE_ID});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: cannot take " + widget +
                                " out of the store\n"))
      << r.err;
  EXPECT_EQ(snapshot(ws.root()), before)
      << describe_difference(before, snapshot(ws.root()));
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
}

// A mount below a widget, at a version or deeper, would go into the trash
// with the widget and be emptied there: the remove is refused before
// anything changes, as it is for a widget directory that is a mount point.
TEST_F(Mounts, RemoveOfAWidgetHoldingAMountFailsWithTheStoreAsItWas) {
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  for (const std::string below : {"/2.0.0", "/1.0.0/deeper"}) {
    SCOPED_TRACE(below);
    const std::string elsewhere = ws.root() + "/../elsewhere";
    write_file(elsewhere + "/keep", "mine");
    const std::string point = widget + below;
    stdfs::create_directories(point);
    const Snapshot before = snapshot(ws.root());
    const RunResult r = run_with_mounts(
        ws, "mount --bind '" + elsewhere + "' '" + point + "'", {"remove", SAMPLE_ID});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: cannot take " + widget + " out of the store\n\nCaused by:\n    " +
                         stdfs::canonical(point).string() +
                         " is a mount point; unmount it and run the command again\n");
    EXPECT_EQ(read_file(elsewhere + "/keep"), "mine");
    EXPECT_EQ(snapshot(ws.root()), before)
        << describe_difference(before, snapshot(ws.root()));
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  }
}

// A trash that holds a mount (left by a run that a mount reached later) is
// emptied up to the mount and no further: the mounted files stay.
TEST_F(Mounts, EmptyingATrashNeverCrossesIntoAMount) {
  const std::string elsewhere = ws.root() + "/../elsewhere";
  write_file(elsewhere + "/keep", "mine");
  const std::string trash = ws.root() + "/.trash-Mnt001";
  stdfs::create_directories(trash + "/tree/1.0.0/mounted");
  write_file(trash + "/tree/1.0.0/manifest.json", "{}");
  write_file(trash + ".zelkon",
             R"({"format":1,"made_by":"zelkon","purpose":"trash"})" "\n");
  const RunResult r = run_with_mounts(
      ws, "mount --bind '" + elsewhere + "' '" + trash + "/tree/1.0.0/mounted'",
      {"disable", SAMPLE_ID});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(elsewhere + "/keep"), "mine");
  EXPECT_FALSE(stdfs::exists(trash + "/tree/1.0.0/manifest.json"))
      << "the trash was not emptied at all";
}

// installations.json is written first: once it no longer lists the widget,
// a remove run again would refuse it, so the report says what is left and
// how to clear it, and that works.
TEST_F(Mounts, RemoveWhoseEnabledWriteFailsSaysWhatIsLeft) {
  const std::string config = ws.root() + "/config";
  const RunResult r = run_with_mounts(ws, read_only(config), {"remove", SAMPLE_ID});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: widget " + SAMPLE_ID + " is removed, but " + config +
                       "/enabled.json still names it; `zelkon disable " + SAMPLE_ID +
                       "` clears it once that file can be written\n\n"
                       "Caused by:\n    Read-only file system (os error 30)\n");
  EXPECT_FALSE(registry(ws, "installations.json").contains(SAMPLE_ID));
  EXPECT_TRUE(registry(ws, "config/enabled.json").contains(SAMPLE_ID));
  const RunResult disabled = ws.run({"disable", SAMPLE_ID});
  EXPECT_EQ(disabled.status, 0) << disabled.err;
  EXPECT_FALSE(registry(ws, "config/enabled.json").contains(SAMPLE_ID));
  EXPECT_EQ(ws.problems(), "");
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zelkon::testing
