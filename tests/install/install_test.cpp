#include "install/install.h"
#include "install/placement.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "common/json.h"
#include "install/digest.h"
#include "store/owned_directory.h"
#include "support/temp_dir.h"
#include "support/widget.h"

namespace zelkon {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every path under `root` with its contents ("<dir>" for directories) and
// permission bits, so that "changes nothing" is one comparison.
std::map<std::string, std::string> snapshot(const std::string& root) {
  std::map<std::string, std::string> seen;
  if (!stdfs::exists(root)) return seen;
  for (const auto& e : stdfs::recursive_directory_iterator(root)) {
    const std::string relative = stdfs::relative(e.path(), root).string();
    const auto perms = static_cast<int>(e.symlink_status().permissions());
    seen[relative] = std::to_string(perms) + ":" +
                     (e.is_directory() ? "<dir>" : read_file(e.path()));
  }
  return seen;
}

Paths store_paths(const std::string& root) {
  return Paths{
      .plugins_dir = root + "/plugins",
      .installations_path = root + "/installations.json",
      .config_dir = root + "/config",
      .enabled_path = root + "/config/enabled.json",
  };
}

// The sample widget at `version`, with an executable and a nested file.
void write_clock(const std::string& dir, const std::string& version) {
  Json manifest = testing::sample_manifest();
  manifest["version"] = version;
  testing::write_widget(dir, manifest);
  write_file(dir + "/bin/start", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir + "/bin/start").c_str(), 0755), 0);
  write_file(dir + "/assets/img/a.svg", "<svg/>");
}

Json registry_of(const Paths& paths) {
  auto parsed = parse_json(read_file(paths.installations_path));
  EXPECT_TRUE(parsed);
  return parsed.value_or(Json());
}

// Points TMPDIR at `dir` for its lifetime.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A store in a temporary directory and a private TMPDIR, checked after each
// test for a scratch or staging directory left behind.
class Install : public ::testing::Test {
 protected:
  void SetUp() override { stdfs::create_directories(paths_.plugins_dir); }

  void TearDown() override {
    EXPECT_TRUE(stdfs::is_empty(scratch_parent_)) << "scratch left behind";
    for (const auto& e : stdfs::recursive_directory_iterator(store_)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".staging-"))
          << e.path();
    }
  }

  Json install_ok(const std::string& source) {
    auto result = install(paths_, source);
    EXPECT_TRUE(result) << (result ? "" : result.error().message);
    return result.value_or(Json());
  }

  void expect_failure(const std::string& source, const std::string& message) {
    const auto before = snapshot(store_);
    auto result = install(paths_, source);
    ASSERT_FALSE(result) << source;
    EXPECT_EQ(result.error().message, message) << source;
    EXPECT_EQ(snapshot(store_), before) << source;
  }

  TempDir tmp_;
  const std::string scratch_parent_ = [this] {
    stdfs::create_directories(tmp_ / "tmp");
    return tmp_ / "tmp";
  }();
  ScopedTmpdir tmpdir_{scratch_parent_};
  const std::string store_ = tmp_ / "store";
  const Paths paths_ = store_paths(store_);
  const std::string version_dir_ = paths_.plugins_dir + "/org.example.clock/1.0.0";
};

TEST_F(Install, PlacesTheVersionAndRecordsIt) {
  write_clock(tmp_ / "clock", "1.0.0");
  const Json result = install_ok(tmp_ / "clock");

  auto sha = digest(version_dir_);
  ASSERT_TRUE(sha);
  EXPECT_EQ(result, (Json{{"id", "org.example.clock"},
                          {"sha256", *sha},
                          {"version", "1.0.0"}}));
  EXPECT_EQ(snapshot(version_dir_), snapshot(tmp_ / "clock"));
  EXPECT_EQ(
      registry_of(paths_),
      (Json{{"org.example.clock",
             {{"active", nullptr},
              {"versions", {{{"sha256", *sha}, {"version", "1.0.0"}}}}}}}));
  EXPECT_EQ(snapshot(paths_.plugins_dir + "/org.example.clock").size(),
            1 + snapshot(version_dir_).size());
}

// The scratch place may share the store's file system, and the staged tree
// is moved, or not, and it is copied; the outcome must be the same. /dev/shm
// is usually a file system of its own.
TEST_F(Install, OutcomeIsTheSameWhereverTheScratchLies) {
  write_clock(tmp_ / "clock", "1.0.0");
  install_ok(tmp_ / "clock");

  std::optional<ScopedTmpdir> on_shm;
  if (stdfs::is_directory("/dev/shm")) on_shm.emplace("/dev/shm");
  TempDir other_tmp;
  ScopedTmpdir elsewhere(other_tmp.path());
  const Paths other = store_paths(tmp_ / "other");
  stdfs::create_directories(other.plugins_dir);
  auto result = install(other, tmp_ / "clock");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(stdfs::is_empty(other_tmp.path()));
  EXPECT_EQ(snapshot(other.plugins_dir), snapshot(paths_.plugins_dir));
  EXPECT_EQ(read_file(other.installations_path),
            read_file(paths_.installations_path));
}

TEST_F(Install, SameVersionAgainIsRefusedAndChangesNothing) {
  write_clock(tmp_ / "clock", "1.0.0");
  install_ok(tmp_ / "clock");
  write_file(tmp_ / "clock/extra.txt", "changed");
  expect_failure(tmp_ / "clock",
                 "version already installed: org.example.clock@1.0.0");
}

TEST_F(Install, SecondVersionIsAppendedAndOtherMembersKept) {
  write_clock(tmp_ / "v1", "1.0.0");
  write_clock(tmp_ / "v2", "1.1.0");
  const std::string sha1 = install_ok(tmp_ / "v1")["sha256"];
  Json registry = registry_of(paths_);
  registry["org.example.clock"]["active"] = "1.0.0";
  registry["org.example.clock"]["note"] = "by hand";
  registry["other.widget"] = {{"versions", Json::array()}};
  write_file(paths_.installations_path, registry.dump());

  const std::string sha2 = install_ok(tmp_ / "v2")["sha256"];
  EXPECT_NE(sha1, sha2);
  registry["org.example.clock"]["versions"].push_back(
      {{"sha256", sha2}, {"version", "1.1.0"}});
  EXPECT_EQ(registry_of(paths_), registry);
}

// A version whose directory went is repaired by its own content: the copy
// comes back, and the registry keeps its one record.
TEST_F(Install, VersionWhoseDirectoryWentIsRepairedKeepingOneRecord) {
  write_clock(tmp_ / "clock", "1.0.0");
  const Json first = install_ok(tmp_ / "clock");
  const Json registry = registry_of(paths_);
  stdfs::remove_all(version_dir_);
  Json repaired = install_ok(tmp_ / "clock");
  EXPECT_EQ(repaired["repaired"], true);
  repaired.erase("repaired");
  EXPECT_EQ(repaired, first);
  EXPECT_EQ(registry_of(paths_), registry);
  EXPECT_TRUE(stdfs::is_directory(version_dir_));
}

TEST_F(Install, DirectoryNamedLikeAnArchiveIsInstalledAsADirectory) {
  write_clock(tmp_ / "x.zip", "1.0.0");
  install_ok(tmp_ / "x.zip");
  EXPECT_TRUE(stdfs::is_directory(version_dir_));
}

TEST_F(Install, SourceMustBeADirectoryOrAPathEndingInZip) {
  write_file(tmp_ / "WIDGET.ZIP", "PK");
  write_file(tmp_ / "x.zip.bak", "PK");
  write_file(tmp_ / ".zip", "PK");
  for (const char* name : {"WIDGET.ZIP", "x.zip.bak", ".zip", "x", "x.ZIP"}) {
    expect_failure(tmp_ / name,
                   "install expects a widget directory or .zip file");
  }
}

TEST_F(Install, ManifestErrorsStopTheInstallBeforeTheStore) {
  write_file(tmp_ / "empty/index.html", "");
  const auto before = snapshot(store_);
  auto missing = install(paths_, tmp_ / "empty");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message.starts_with("missing manifest.json in "))
      << missing.error().message;
  EXPECT_EQ(snapshot(store_), before);

  write_clock(tmp_ / "bad", "1.0");
  expect_failure(tmp_ / "bad", "version must be semantic version x.y.z");
}

TEST_F(Install, LinkToAWidgetDirectoryIsRefused) {
  write_clock(tmp_ / "clock", "1.0.0");
  ASSERT_EQ(::symlink((tmp_ / "clock").c_str(), (tmp_ / "link").c_str()), 0);
  expect_failure(tmp_ / "link", "widget directory contains a symlink: " + tmp_ / "link");
}

// The registry is read before the store is touched, so a registry that
// cannot be read or extended leaves no version behind.
TEST_F(Install, UnusableRegistryLeavesTheStoreUntouched) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"[]", "installations.json is not a JSON object"},
      {R"({"org.example.clock": 5})",
       "installations.json: entry for org.example.clock is not an object"},
      {R"({"org.example.clock": {"active": null}})",
       "installations.json: versions of org.example.clock is not an array"},
      {R"({"org.example.clock": {"versions": {}}})",
       "installations.json: versions of org.example.clock is not an array"},
  };
  write_clock(tmp_ / "clock", "1.0.0");
  for (const auto& c : cases) {
    write_file(paths_.installations_path, c.text);
    expect_failure(tmp_ / "clock", c.message);
  }
  // Not JSON, and not a file: the reader's own errors.
  write_file(paths_.installations_path, "");
  const auto unparsable = snapshot(store_);
  EXPECT_FALSE(install(paths_, tmp_ / "clock"));
  EXPECT_EQ(snapshot(store_), unparsable);
  stdfs::remove(paths_.installations_path);
  stdfs::create_directory(paths_.installations_path);
  EXPECT_FALSE(install(paths_, tmp_ / "clock"));
  EXPECT_FALSE(stdfs::exists(paths_.plugins_dir + "/org.example.clock"));
}

TEST_F(Install, FailedRegistryWriteTakesTheVersionAwayAgain) {
  write_clock(tmp_ / "clock", "1.0.0");
  // The registry is written through installations.tmp beside it.
  const std::string tmp_file = store_ + "/installations.tmp";
  stdfs::create_directories(tmp_file + "/blocker");
  EXPECT_FALSE(install(paths_, tmp_ / "clock"));
  EXPECT_FALSE(stdfs::exists(version_dir_));
  EXPECT_FALSE(stdfs::exists(paths_.installations_path));

  stdfs::remove_all(tmp_file);
  install_ok(tmp_ / "clock");
  EXPECT_TRUE(stdfs::is_directory(version_dir_));
}

// What a run killed while it worked in `parent` leaves: a marked
// directory of `purpose` (holding what `fill` puts there, given its path),
// made in a child that ends without its clean-up.
void leave_as_killed_run(const std::string& parent, std::string_view prefix,
                         std::string_view purpose, const Json& note,
                         const std::function<void(const std::string&)>& fill) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto dir = OwnedDirectory::create(parent, prefix, purpose, note);
    if (!dir) ::_exit(1);
    fill(dir->path());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// $TMPDIR is shared with the user: a directory named like a scratch
// directory (one staged with mktemp -d -t zelkon-XXXXXX, even the widget
// being installed) is not ours. Only a killed install's marked scratch
// goes.
TEST_F(Install, TheScratchSweepTakesOnlyWhatAnInstallMade) {
  write_file(scratch_parent_ + "/zelkon-backup/keep", "user data");
  write_file(scratch_parent_ + "/zelkon-Ab12Cd/keep", "user data");
  write_clock(scratch_parent_ + "/zelkon-Xy34Zw", "1.0.0");
  const auto users = snapshot(scratch_parent_);
  leave_as_killed_run(scratch_parent_, "zelkon-", "scratch", Json::object(),
                      [](const std::string& dir) {
                        write_clock(dir + "/widget", "9.9.9");
                      });
  ASSERT_EQ(std::distance(stdfs::directory_iterator(scratch_parent_),
                          stdfs::directory_iterator()),
            5);  // the user's three, the killed run's scratch and its mark

  install_ok(scratch_parent_ + "/zelkon-Xy34Zw");
  EXPECT_TRUE(stdfs::is_directory(version_dir_));
  EXPECT_EQ(snapshot(scratch_parent_), users);
  for (const char* name : {"zelkon-backup", "zelkon-Ab12Cd", "zelkon-Xy34Zw"}) {
    stdfs::remove_all(scratch_parent_ + "/" + name);
  }
}

TEST_F(Install, AMissingTemporaryDirectoryIsNamed) {
  write_clock(tmp_ / "clock", "1.0.0");
  ScopedTmpdir missing(tmp_ / "no-such-dir");
  auto result = install(paths_, tmp_ / "clock");
  ASSERT_FALSE(result);
  EXPECT_EQ(format_report(result.error()),
            "Error: cannot make a scratch directory in the temporary "
            "directory " + tmp_ / "no-such-dir" +
            "\n\nCaused by:\n    No such file or directory (os error 2)\n");
  EXPECT_FALSE(stdfs::exists(paths_.plugins_dir + "/org.example.clock"));
}

// A registry that cannot be read cannot tell whether a version directory
// is installed: its error comes first.
TEST_F(Install, AnUnreadableRegistryIsReportedBeforeAnExistingVersion) {
  write_clock(tmp_ / "clock", "1.0.0");
  install_ok(tmp_ / "clock");
  write_file(paths_.installations_path, "{\"org.example.clock\": ");
  auto result = install(paths_, tmp_ / "clock");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, paths_.installations_path + " is not valid JSON");
  ASSERT_TRUE(result.error().cause);
  EXPECT_NE(result.error().cause->message.find("line 1"), std::string::npos)
      << result.error().cause->message;
}

// A version directory that the registry does not list is installed, unless
// an install's own staging mark says that a killed run placed it: then it
// is that run's leftover and gives way. Nothing is followed through a link.
TEST_F(Install, AnUnrecordedVersionGivesWayOnlyWhenAKilledInstallPlacedIt) {
  const std::string widget_dir = paths_.plugins_dir + "/org.example.clock";
  write_clock(tmp_ / "clock", "1.0.0");
  const Json version_note{{"version", "1.0.0"}};
  // As install places a version: a payload in staging, noted, renamed.
  const auto place_copy = [&](const std::string& staging) {
    const std::string payload = staging + "/payload";
    stdfs::copy(tmp_ / "clock", payload, stdfs::copy_options::recursive);
    write_file(payload + "/half", "of a killed copy");
    if (!note_payload(staging, payload)) ::_exit(1);
    stdfs::rename(payload, version_dir_);
  };
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool gives_way;
  } cases[] = {
      {"placed by hand",
       [&] { write_clock(version_dir_, "1.0.0"); }, false},
      {"placed by hand where a killed install's version never left staging",
       [&] {
         stdfs::create_directories(widget_dir);
         leave_as_killed_run(widget_dir, ".staging-", "staging", version_note,
                             [&](const std::string& staging) {
                               const std::string payload = staging + "/payload";
                               write_clock(payload, "1.0.0");
                               if (!note_payload(staging, payload)) ::_exit(1);
                             });
         write_clock(version_dir_, "1.0.0");
       },
       false},
      {"placed by hand after a killed install's version was deleted",
       [&] {
         stdfs::create_directories(widget_dir);
         leave_as_killed_run(widget_dir, ".staging-", "staging", version_note,
                             place_copy);
         stdfs::remove_all(version_dir_);
         write_clock(version_dir_, "1.0.0");
       },
       false},
      {"placed by a killed install",
       [&] {
         stdfs::create_directories(widget_dir);
         leave_as_killed_run(widget_dir, ".staging-", "staging", version_note,
                             place_copy);
       },
       true},
      {"a link, where a killed install's mark names the version",
       [&] {
         write_clock(tmp_ / "checkout/1.0.0", "1.0.0");
         stdfs::create_directories(widget_dir);
         leave_as_killed_run(widget_dir, ".staging-", "staging", version_note,
                             [](const std::string&) {});
         stdfs::create_directory_symlink(tmp_ / "checkout/1.0.0", version_dir_);
       },
       false},
      {"in a widget directory that links to a checkout",
       [&] {
         write_clock(tmp_ / "checkout/1.0.0", "1.0.0");
         leave_as_killed_run(tmp_ / "checkout", ".staging-", "staging",
                             version_note, [](const std::string&) {});
         stdfs::create_directories(paths_.plugins_dir);
         stdfs::create_directory_symlink(tmp_ / "checkout", widget_dir);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stdfs::remove_all(store_);
    stdfs::remove_all(tmp_ / "checkout");
    stdfs::create_directories(paths_.plugins_dir);
    c.arrange();
    const auto checkout = snapshot(tmp_ / "checkout");
    auto result = install(paths_, tmp_ / "clock");
    if (c.gives_way) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(snapshot(version_dir_), snapshot(tmp_ / "clock"));
      EXPECT_EQ(registry_of(paths_)["org.example.clock"]["versions"].size(), 1u);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message,
                "version already installed: org.example.clock@1.0.0");
      EXPECT_TRUE(stdfs::exists(version_dir_ + "/manifest.json"));
      EXPECT_FALSE(stdfs::exists(paths_.installations_path));
    }
    EXPECT_EQ(snapshot(tmp_ / "checkout"), checkout);
  }
  stdfs::remove_all(tmp_ / "checkout");
}

// A killed install that had recorded its version leaves only its mark:
// the version stays, and the mark goes with the next install there.
TEST_F(Install, AStagingMarkOfARecordedVersionLeavesTheVersion) {
  write_clock(tmp_ / "v1", "1.0.0");
  write_clock(tmp_ / "v2", "2.0.0");
  install_ok(tmp_ / "v1");
  leave_as_killed_run(paths_.plugins_dir + "/org.example.clock", ".staging-",
                      "staging", {{"version", "1.0.0"}},
                      [](const std::string&) {});
  install_ok(tmp_ / "v2");
  EXPECT_EQ(snapshot(version_dir_), snapshot(tmp_ / "v1"));
  EXPECT_EQ(registry_of(paths_)["org.example.clock"]["versions"].size(), 2u);
}

}  // namespace
}  // namespace zelkon
