// An install killed just after it renamed its version into place, on file
// systems with and without birth times. The user then deletes the version
// it left and makes a directory of his own there, which on ext4 gets the
// very inode number that the version had: the next install must take it
// for his, as it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "support/birthless.h"
#include "support/stops.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

bool staging_left_in(const std::string& widget_dir) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(widget_dir, ec)) {
    if (e.path().filename().string().starts_with(".staging-")) return true;
  }
  return false;
}

ino_t inode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

struct FileSystemCase {
  const char* name;
  bool birthless;
};

const FileSystemCase FILE_SYSTEMS[] = {
    {"$TMPDIR's file system", false},
    {"ext4 without birth times", true},
};

TEST(KilledAfterPlacing, ADirectoryTheUserMadeInTheVersionsPlaceStays) {
  for (const FileSystemCase& c : FILE_SYSTEMS) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BirthlessMount> mount;
    if (c.birthless) {
      mount = std::make_unique<BirthlessMount>();
      if (!mount->why_not().empty()) {
        std::cout << "skipped on " << c.name << ": " << mount->why_not() << "\n";
        continue;
      }
    }
    std::optional<Workspace> made;
    if (mount) {
      made.emplace(mount->path());
    } else {
      made.emplace();
    }
    Workspace& ws = *made;
    ws.install(SAMPLE_ID, "1.0.0");
    const std::string saved = ws.save_store("one");
    const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
    const std::string version = widget + "/2.0.0";
    const std::string second = ws.source(SAMPLE_ID, "2.0.0");
    // Placed, not yet recorded, the staging mark naming it still there.
    const auto where = [&](const Workspace& ws) {
      if (!stdfs::exists(version)) return Moment::kBefore;
      const bool recorded = ws.installations().at(SAMPLE_ID).at("versions").size() == 2;
      return !recorded && staging_left_in(widget) ? Moment::kAt : Moment::kPast;
    };
    const bool reached = stop_at_moment(
        ws, saved, {"install", second}, where, [&](Workspace& ws, BackgroundRun& run) {
          run.kill(SIGKILL);
          ASSERT_EQ(run.wait().status, 128 + SIGKILL);
          const ino_t placed = inode_of(version);
          stdfs::remove_all(version);
          write_file(version + "/notes.txt", "mine");
          // On ext4 the inode comes back at once: the case that matters.
          if (c.birthless) {
            EXPECT_EQ(inode_of(version), placed) << "inode not reused";
          }
          ws.expect_success({"install", ws.source(SAMPLE_ID, "3.0.0")});
          EXPECT_EQ(read_file(version + "/notes.txt"), "mine");
          const RunResult again = ws.run({"install", second});
          EXPECT_EQ(again.err, "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n");
          EXPECT_EQ(read_file(version + "/notes.txt"), "mine");
        });
    EXPECT_TRUE(reached) << "no stop fell between placing and recording";
  }
}

}  // namespace
}  // namespace zelkon::testing
