// The run as a user sees it: output forms, usage errors, store set-up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "support/run.h"
#include "support/store_check.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace fs = std::filesystem;

// The first run meets a root that does not exist yet: list sets the store up and answers an empty
// object, so a missing registry is no error.
TEST(Run, ListPrintsTheRegistryCompactOrPretty) {
  TempDir dir;
  const std::string root = dir / "store";
  auto empty = run_zelkon({"--root", root, "list"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "{}\n");
  EXPECT_EQ(empty.err, "");

  // The keys go in unsorted, "b.c" before "a.b" and "versions" before "active", and come out
  // sorted at both levels, so the expected strings pin order as well as spacing. The field "x"
  // must come through unchanged.
  write_file(root + "/installations.json",
             R"({"b.c":{"versions":[],"active":null},"a.b":{"x":[1,{}]}})");
  auto compact = run_zelkon({"--root", root, "list"});
  EXPECT_EQ(compact.out,
            "{\"a.b\":{\"x\":[1,{}]},\"b.c\":{\"active\":null,\"versions\":[]}}\n");
  // The options stand after the command here and must work as they do before it. Empty containers
  // stay on one line in the pretty form too.
  auto pretty = run_zelkon({"list", "--json", "--root", root});
  EXPECT_EQ(pretty.out,
            "{\n  \"a.b\": {\n    \"x\": [\n      1,\n      {}\n    ]\n  },\n"
            "  \"b.c\": {\n    \"active\": null,\n    \"versions\": []\n  }\n}\n");
}

TEST(Run, FailuresGoToStandardErrorWithStatus1) {
  TempDir dir;
  const std::string root = dir / "store";
  write_file(root + "/installations.json", "\n");
  auto r = run_zelkon({"--root", root, "--json", "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("Error: " + root +
                                 "/installations.json is not valid JSON\n\nCaused by:\n"
                                 "    parse error at line 2, column 1: "))
      << r.err;
}

TEST(Run, UsageErrorsCreateNoStore) {
  TempDir dir;
  // HOME and the working directory are both the temporary directory, so a store made at the
  // default place or relative to the current directory would show up in the is_empty check.
  const RunOptions in_dir{.env = {{"HOME", dir.path()},
                                  {"XDG_DATA_HOME", std::nullopt},
                                  {"XDG_CONFIG_HOME", std::nullopt}},
                          .cwd = dir.path()};
  // Usage errors end with 2, answers of the parser itself with 0.
  const std::vector<std::pair<std::vector<std::string>, int>> cases = {
      {{}, 2},
      {{"--json"}, 2},
      {{"install"}, 2},
      {{"list", "--json=1"}, 2},
      {{"enable", "a", "b", "c"}, 2},
      {{"--root", dir / "r", "nope"}, 2},
      {{"--root", dir / "r", "info", "\xff"}, 2},
      {{"--version"}, 0},
      {{"help"}, 0},
  };
  // The cases share one directory, so it is checked after each run: the first arguments to leave
  // something behind are named in the output.
  for (const auto& [args, status] : cases) {
    auto r = run_zelkon(args, in_dir);
    EXPECT_EQ(r.status, status) << ::testing::PrintToString(args) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path())) << ::testing::PrintToString(args);
  }
  // Without arguments the help text goes to standard error with status 2, while a version that was
  // asked for goes to standard output with 0.
  auto bare = run_zelkon({}, in_dir);
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_NE(bare.err.find("Local Zelkon widget manager"), std::string::npos);
  auto version = run_zelkon({"-V"}, in_dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zelkon 0.1.0\n");
}

TEST(Run, StoreComesFromXdgVariablesOrHome) {
  TempDir dir;
  // An empty XDG_CONFIG_HOME counts as not set, so the configuration falls back to .config under
  // HOME. The data directory follows its variable, and no .local may appear beside it.
  auto r = run_zelkon({"list"}, {.env = {{"HOME", dir / "home"},
                                          {"XDG_DATA_HOME", dir / "data"},
                                          {"XDG_CONFIG_HOME", ""}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_directory(dir / "data/zelkon/plugins"));
  EXPECT_TRUE(fs::is_directory(dir / "home/.config/zelkon"));
  EXPECT_FALSE(fs::exists(dir / "home/.local"));
}

TEST(Run, StoreBelowARegularFileFailsBeforeTheCommand) {
  TempDir dir;
  write_file(dir / "file", "");
  // Three different commands must give the same report, which shows that the store is set up
  // before any of them starts. validate gets a path argument, since without it the run could end
  // as a usage error instead.
  for (const char* command : {"list", "doctor", "validate"}) {
    std::vector<std::string> args{"--root", dir / "file/R", command};
    if (std::string(command) == "validate") args.push_back(".");
    auto r = run_zelkon(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Cause 0 is the system's error for the whole path, and cause 1 names the ancestor that is in
    // the way. The / of TempDir binds tighter than +, so each path is joined before the text is
    // put together.
    EXPECT_EQ(r.err, "Error: cannot create the store directory " + dir / "file/R/plugins" +
                         "\n\nCaused by:\n    0: Not a directory (os error 20)\n    1: " +
                         dir / "file" + " is a file, where a directory is needed\n");
  }
  // The config root is not attempted once the plugins directory failed.
  write_file(dir / "R/plugins", "");
  // Now the file stands at the plugins path itself, so the system answers "File exists" instead of
  // "Not a directory", and cause 1 names that same path.
  auto r = run_zelkon({"--root", dir / "R", "list"});
  EXPECT_EQ(r.err, "Error: cannot create the store directory " + dir / "R/plugins" +
                       "\n\nCaused by:\n    0: File exists (os error 17)\n    1: " +
                       dir / "R/plugins" + " is a file, where a directory is needed\n");
  EXPECT_FALSE(fs::exists(dir / "R/config"));
}

// A root where no directory can be made ends the run at once, naming the
// directory: mkdir in /proc answers ENOENT though the parent is there, which
// once sent the climb to the missing parent round for ever. The run is
// watched by `timeout`, so a hang fails the test instead of stalling it.
TEST(Run, ARootThatCannotBeMadeEndsAtOnceNamingIt) {
  TempDir dir;
  // Tries a bind mount in a mount namespace that ends with the probe, so nothing stays mounted on
  // /mnt. Trying it tells more than the user id, as a container may refuse mounts even to root.
  const bool can_mount =
      run_program({"unshare", "-m", "mount", "--bind", "/", "/mnt"}).status == 0;
  const std::string read_only = dir / "ro";
  fs::create_directories(read_only);
  const struct {
    std::string root;
    const char* cause;
    std::string mounts;  // shell commands run first, in a namespace of its own
  } cases[] = {
      {"/proc/x/store", "No such file or directory (os error 2)", ""},
      {"/sys/x", "Operation not permitted (os error 1)", ""},
      {read_only + "/store", "Read-only file system (os error 30)",
       "mount --bind '" + read_only + "' '" + read_only + "' && mount -o remount,bind,ro '" +
           read_only + "' '" + read_only + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    if (!c.mounts.empty() && !can_mount) {
      std::cout << "[  SKIPPED ] a read-only mount needs root: " << c.root << "\n";
      continue;
    }
    if (c.root.starts_with("/sys") && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] /sys refuses root alone with EPERM\n";
      continue;
    }
    std::vector<std::string> argv{"timeout", "20"};
    if (!c.mounts.empty()) {
      // timeout stays outermost, so it bounds the mount commands too. The last "sh" becomes $0 of
      // the script, and the arguments appended below become "$@", passed on without another round
      // of quoting. If a mount fails, && keeps the program from running and the expected report is
      // missing.
      argv = {"timeout", "20", "unshare", "-m", "sh", "-c", c.mounts + " && exec \"$@\"", "sh"};
    }
    for (const std::string& a :
         {std::string(ZELKON_BINARY), std::string("--root"), c.root, std::string("list")}) {
      argv.push_back(a);
    }
    const RunResult r = run_program(argv);
    EXPECT_EQ(r.status, 1) << "124 is the timeout's";
    EXPECT_EQ(r.out, "");
    // No ancestor is a regular file here, so there is a single cause, and a single cause is
    // printed without the "0:" index.
    EXPECT_EQ(r.err, "Error: cannot create the store directory " + c.root +
                         "/plugins\n\nCaused by:\n    " + c.cause + "\n");
  }
  // The read-only mount lived in the child's namespace and bound the directory to itself, so a
  // store made through it would be visible here.
  EXPECT_FALSE(fs::exists(read_only + "/store"));
}

TEST(Run, ClosedStandardOutputIsNotASuccess) {
  TempDir dir;
  // Error 32 is EPIPE. To report it the program must get the failed write back as an error; death
  // by SIGPIPE would leave no message and no status 1.
  auto r = run_zelkon({"--root", dir / "s", "list"}, {.close_stdout = true});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "Error: cannot write the result to standard output\n\n"
            "Caused by:\n    Broken pipe (os error 32)\n");
}

TEST(Run, FullStandardOutputIsNotASuccess) {
  TempDir dir;
  // Each write to /dev/full fails with ENOSPC. The shell is needed for the redirection, and its
  // status is that of the program, its last command.
  auto r = run_program({"sh", "-c", std::string(ZELKON_BINARY) + " --root '" +
                                        dir.path() + "/s' list > /dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No space left on device (os error 28)"), std::string::npos);
}

// The system's text names no file: the report says which registry file
// it is about, and keeps the system's text as the cause.
TEST(Run, ARegistryFileThatIsNoFileIsNamed) {
  // The two kinds fail at different steps on Linux: a directory can be opened for reading and then
  // fails the read with EISDIR, while a socket is already refused at open with ENXIO. Both must
  // end in the same form of report.
  const struct {
    const char* what;
    const char* file;  // below the root
    bool socket;       // else a directory
    std::vector<std::string> args;
    const char* cause;
  } cases[] = {
      {"directory", "installations.json", false, {"list"},
       "Is a directory (os error 21)"},
      {"socket", "installations.json", true, {"list"},
       "No such device or address (os error 6)"},
      {"directory", "config/enabled.json", false, {"disable", "a.b"},
       "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as a " + c.what);
    TempDir dir;
    const std::string root = dir / "r";
    const std::string path = root + "/" + c.file;
    // make_socket gets a path whose directory exists. For config/enabled.json this makes config as
    // well, and for installations.json just the root.
    fs::create_directories(fs::path(path).parent_path());
    if (c.socket) {
      make_socket(path);
    } else {
      fs::create_directories(path);
    }
    std::vector<std::string> args{"--root", root};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_zelkon(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error: cannot read " + path + "\n\nCaused by:\n    " +
                         c.cause + "\n");
  }
}

}  // namespace
}  // namespace zelkon::testing
