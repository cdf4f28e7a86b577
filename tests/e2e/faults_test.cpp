// Failing file systems. Each writing command is run once for every one of
// its mutating file-system operations, with that operation made to fail
// (ZELKON_FAIL_AT=N, test builds only), until it runs clean. After every
// failure the run reports the system's error, and the store is either
// exactly as before or in a state that running the command again completes;
// whatever it left for cleaning, the next install clears. Then real faults
// of the environment: a full disk, a store through a regular file, an
// unreadable source, an unwritable standard output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "support/step_sweep.h"
#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

const std::string EIO_TEXT = "Input/output error (os error 5)";

// One run of a completion, and the one error it may end with instead.
struct Step {
  std::vector<std::string> args;
  std::string may_fail_with = "";
};

// A command, the store it starts from, and what runs it again to
// completion after a failure that changed the store.
struct FaultCase {
  std::string saved;
  std::vector<std::string> args;
  std::vector<Step> completion;
  // Problems of the store before the run, which the run repairs.
  std::vector<std::string> damage = {};
};

// What happened over all N.
struct FaultTally {
  int reported = 0;   // status 1, store as before
  int completed = 0;  // status 1, store changed, completed by the runs again
  int ignored = 0;    // a clean-up whose failure does not count: status 0
};

// The runs that complete or clear up after a fault take paths that the
// other suites check for leaks; the check at their exit would cost most of
// this suite's time. The run that meets the fault keeps it: its error paths
// are what this suite alone takes.
RunOptions::Env without_leak_check() {
  return {{"ASAN_OPTIONS", asan_options_without_leak_check()}};
}

void run_completion(const Workspace& ws, const FaultCase& c) {
  for (const Step& step : c.completion) {
    const RunResult r = ws.run(step.args, without_leak_check());
    if (r.status != 0 && !step.may_fail_with.empty()) {
      EXPECT_EQ(r.err, step.may_fail_with);
    } else {
      EXPECT_EQ(r.status, 0) << ::testing::PrintToString(step.args) << r.err;
    }
  }
}

void check_failed_run(Workspace& ws, const FaultCase& c, const RunResult& r,
                      const Snapshot& before, const Snapshot& clean,
                      FaultTally& tally) {
  if (r.status == 0) {
    // Only a failed clean-up may pass unreported; the user's change is whole.
    ++tally.ignored;
    EXPECT_EQ(settled_snapshot(ws.root()), clean);
    return;
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(EIO_TEXT), std::string::npos) << r.err;
  EXPECT_EQ(problems_besides(ws.problems(), c.damage), "");
  const Snapshot after = settled_snapshot(ws.root());
  if (after == before) {
    ++tally.reported;
    return;
  }
  ++tally.completed;
  run_completion(ws, c);
  EXPECT_EQ(ws.problems(), "");
  EXPECT_EQ(settled_snapshot(ws.root()), clean)
      << describe_difference(clean, settled_snapshot(ws.root()));
}

// The install that clears what failed runs left: scratch, staging, trash
// and registry temporaries.
void expect_next_install_clears(Workspace& ws) {
  const RunResult r = ws.run({"install", ws.source(SAMPLE_ID, "9.0.0")}, without_leak_check());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
}

void inject_every_fault(Workspace& ws, const FaultCase& c) {
  ws.load_store(c.saved);
  // Every run starts from the same saved store.
  const Snapshot before = settled_snapshot(ws.root());
  ws.expect_success(c.args);
  const Snapshot clean = settled_snapshot(ws.root());
  const std::string note = ws.tmpdir() + "/../fault-note";
  FaultTally tally;
  const int faults = sweep_steps(
      ws, {"ZELKON_FAIL_AT", c.saved, c.args, [&](Workspace&) { stdfs::remove(note); },
           {{"ZELKON_FAIL_NOTE", note}},
           [&](const Workspace&, const RunResult&) { return stdfs::exists(note); },
           [&](Workspace& ws, const RunResult& r) {
             SCOPED_TRACE("failed operation " + read_file(note));
             check_failed_run(ws, c, r, before, clean, tally);
             if (!ws.leftovers().empty()) expect_next_install_clears(ws);
             return true;
           }});
  // The run past the last operation leaves nothing behind.
  EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  // A hook that notes a fault without failing the operation lets every
  // run pass: that has tested nothing.
  EXPECT_GT(tally.reported + tally.completed, 0)
      << "no injected fault failed the command";
  std::cout << ::testing::PrintToString(c.args) << ": " << faults
            << " faults: reported with the store as before " << tally.reported
            << ", completed by running again " << tally.completed
            << ", failed clean-up passed over " << tally.ignored << "\n";
}

TEST(Faults, InstallFromADirectory) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string source = ws.source(SAMPLE_ID, "2.0.0", 3, 1000);
  inject_every_fault(ws, {ws.save_store("one"), {"install", source},
                          {{{"install", source}}}});
}

TEST(Faults, InstallFromAnArchive) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string archive = ws.zip_of(ws.source(SAMPLE_ID, "2.0.0", 3, 1000));
  ASSERT_NE(archive, "");
  inject_every_fault(ws, {ws.save_store("one"), {"install", archive},
                          {{{"install", archive}}}});
}

TEST(Faults, InstallOfTheFirstVersionIntoAnEmptyStore) {
  Workspace ws;
  const std::string source = ws.source(SAMPLE_ID, "1.0.0", 2, 100);
  inject_every_fault(ws, {ws.save_store("empty"), {"install", source},
                          {{{"install", source}}}});
}

TEST(Faults, Enable) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  inject_every_fault(ws, {saved, {"enable", SAMPLE_ID, "1.0.0"},
                          {{{"enable", SAMPLE_ID, "1.0.0"}}}});
}

TEST(Faults, Disable) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  inject_every_fault(ws, {saved, {"disable", SAMPLE_ID}, {{{"disable", SAMPLE_ID}}}});
}

// After a failure inside the enable that rollback ends in, "active" may
// already name the target: enable completes it, where a second rollback
// would roll on.
TEST(Faults, Rollback) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  inject_every_fault(ws,
                     {saved, {"rollback", SAMPLE_ID}, {{{"enable", SAMPLE_ID, "1.0.0"}}}});
}

// Once installations.json has forgotten the widget, remove refuses it as
// not installed; the member left in enabled.json goes with disable.
TEST(Faults, Remove) {
  Workspace ws;
  inject_every_fault(
      ws, {two_versions_and_other_enabled(ws),
           {"remove", SAMPLE_ID},
           {{{"remove", SAMPLE_ID}, "Error: widget is not installed: " + SAMPLE_ID + "\n"},
            {{"disable", SAMPLE_ID}}}});
}

// An install that repairs a changed copy, and one that brings back a
// missing one.
TEST(Faults, InstallRepairingACopy) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  const std::string dir = widget + "/1.0.0";
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  const std::vector<std::string> damage = {
      widget + " lacks its recorded version 1.0.0",
      dir + " is not a whole copy of its source",
      dir + " does not match its recorded digest"};
  // A flush that fails after the new copy is in place leaves it there:
  // it is the recorded content, and the install again finds it whole.
  const std::vector<Step> again = {
      {{"install", source}, "Error: version already installed: " + SAMPLE_ID + "@1.0.0\n"}};
  const std::string saved = ws.save_store("whole");
  write_file(dir + "/main.qml", "changed");
  inject_every_fault(ws, {ws.save_store("changed"), {"install", source}, again, damage});
  ws.load_store(saved);
  stdfs::remove_all(dir);
  inject_every_fault(ws, {ws.save_store("missing"), {"install", source}, again, damage});
}

// One of two versions, and the only version of another widget, which
// takes the widget with it.
TEST(Faults, RemoveOneVersion) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0");
  ws.expect_success({"enable", SAMPLE_ID});
  ws.install("org.example.other", "1.0.0");
  const std::string saved = ws.save_store("remove-version");
  inject_every_fault(ws, {saved, {"remove", SAMPLE_ID, "1.0.0"},
                          {{{"remove", SAMPLE_ID, "1.0.0"},
                            "Error: version is not installed: " + SAMPLE_ID + "@1.0.0\n"}}});
  inject_every_fault(ws, {saved, {"remove", "org.example.other", "1.0.0"},
                          {{{"remove", "org.example.other", "1.0.0"},
                            "Error: widget is not installed: org.example.other\n"}}});
}

// Memory running out at any step of an install, after the version was
// renamed into place too: the exception unwinds through the same undoing
// as a failure, so the store is as before and the install run again
// succeeds, never answering "version already installed" for a version
// that nothing records.
TEST(Faults, OutOfMemoryAtEveryStepOfAnInstallLeavesNoVersionBehind) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string saved = ws.save_store("one");
  const std::string source = ws.source(SAMPLE_ID, "2.0.0", 3, 1000);
  ws.load_store(saved);
  const Snapshot before = settled_snapshot(ws.root());
  ws.expect_success({"install", source});
  const Snapshot finished = settled_snapshot(ws.root());
  const std::string note = ws.tmpdir() + "/../fault-note";
  const std::string trace = ws.tmpdir() + "/../trace";
  const std::string version = ws.root() + "/plugins/" + SAMPLE_ID + "/2.0.0";
  int after_placing = 0;  // throws that found the version in place
  sweep_steps(
      ws, {"ZELKON_FAIL_AT", saved, {"install", source},
           [&](Workspace&) {
             stdfs::remove(note);
             stdfs::remove(trace);
           },
           {{"ZELKON_FAIL_NOTE", note}, {"ZELKON_FAIL_THROW", "1"}, {"ZELKON_TRACE", trace}},
           [&](const Workspace&, const RunResult&) { return stdfs::exists(note); },
           [&](Workspace& ws, const RunResult& r) {
             if (r.status == 0) return true;  // a failed clean-up, passed over
             EXPECT_EQ(r.err, "Error: out of memory\n");
             if (stdfs::exists(trace) &&
                 read_file(trace).find("\t" + stdfs::weakly_canonical(version).string() +
                                       "\n") != std::string::npos) {
               ++after_placing;
             }
             // Thrown after installations.json took the record, the install
             // is whole; before that, nothing of it is left.
             if (settled_snapshot(ws.root()) == finished) {
               EXPECT_EQ(ws.run({"install", source}).err,
                         "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n");
             } else {
               EXPECT_EQ(settled_snapshot(ws.root()), before)
                   << describe_difference(before, settled_snapshot(ws.root()));
               ws.expect_success({"install", source});
             }
             EXPECT_EQ(ws.problems(), "");
             return true;
           }});
  EXPECT_GT(after_placing, 0) << "no throw came after the version was placed";
}

// `args` run under `sh` with the file size limit set to `blocks`.
RunResult run_with_file_limit(const Workspace& ws, int blocks,
                              const std::vector<std::string>& args) {
  std::vector<std::string> argv{"sh", "-c",
                                "ulimit -f " + std::to_string(blocks) +
                                    " && exec \"$@\"",
                                "sh", ZELKON_BINARY};
  for (const std::string& a : ws.args(args)) argv.push_back(a);
  return run_program(argv, ws.options());
}

TEST(Faults, FullDiskFailsTheCommandAndLeavesTheStoreAsItWas) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string big = ws.source(SAMPLE_ID, "3.0.0", 1, 256 * 1024);
  for (const auto& [blocks, args] :
       std::vector<std::pair<int, std::vector<std::string>>>{
           {64, {"install", big}}, {0, {"enable", SAMPLE_ID, "1.0.0"}}}) {
    SCOPED_TRACE(args[0]);
    ws.load_store(saved);
    const Snapshot before = snapshot(ws.root());
    const RunResult r = run_with_file_limit(ws, blocks, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("File too large (os error 27)"), std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(ws.root()), before);
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  }
}

TEST(Faults, StoreThroughARegularFileCreatesNothing) {
  Workspace ws;
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  write_file(ws.root() + "/file", "");
  const Snapshot before = snapshot(ws.root());
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", source}, {"enable", SAMPLE_ID},
        {"disable", SAMPLE_ID}, {"rollback", SAMPLE_ID}, {"remove", SAMPLE_ID}}) {
    const RunResult r = run_zelkon(
        [&] {
          std::vector<std::string> all{"--root", ws.root() + "/file/R"};
          all.insert(all.end(), args.begin(), args.end());
          return all;
        }(),
        ws.options());
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err, "Error: cannot create the store directory " + ws.root() +
                         "/file/R/plugins\n\nCaused by:\n    0: Not a directory (os error 20)\n"
                         "    1: " + ws.root() + "/file is a file, where a directory is needed\n")
        << args[0];
    EXPECT_EQ(snapshot(ws.root()), before) << args[0];
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{}) << args[0];
  }
}

// Root reads any file, so the run drops to nobody; the store and TMPDIR
// must let nobody in. The report names the file or directory at fault.
TEST(Faults, UnreadableSourceFailsTheInstallWithNothingLeft) {
  const struct {
    const char* what;
    const char* path;  // in the source, made unreadable
    mode_t mode;
    const char* named;  // the path the report names
  } cases[] = {
      {"a file of mode 000", "data/1.bin", 0, "data/1.bin"},
      // Listed, and its first file is the first that cannot be opened.
      {"a directory that can be listed but not entered", "data", 0444,
       "data/0.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws;
    const std::string source = ws.source(SAMPLE_ID, "1.0.0", 2, 100);
    ::chmod((source + "/" + c.path).c_str(), c.mode);
    stdfs::create_directories(ws.root() + "/plugins");
    stdfs::create_directories(ws.root() + "/config");
    for (const std::string& dir :
         {stdfs::path(ws.root()).parent_path().string(), ws.root(),
          ws.root() + "/plugins", ws.root() + "/config", ws.tmpdir()}) {
      ::chmod(dir.c_str(), 0777);
    }
    const Snapshot before = snapshot(ws.root());
    std::vector<std::string> argv{"setpriv", "--reuid=65534", "--regid=65534",
                                  "--clear-groups", ZELKON_BINARY};
    for (const std::string& a : ws.args({"install", source})) argv.push_back(a);
    const RunResult r = run_program(argv, ws.options());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: IO error for operation on " + source + "/" +
                         c.named + ": Permission denied (os error 13)\n");
    EXPECT_EQ(snapshot(ws.root()), before);
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
    EXPECT_TRUE(stdfs::is_empty(ws.tmpdir()));
    ::chmod((source + "/" + c.path).c_str(), 0755);
  }
}

// The result is printed after the command is done: a reader that went away
// or a full output device fails the run, and the store holds the change.
TEST(Faults, UnwritableStandardOutputFailsTheRunAfterTheChange) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string source = ws.source(SAMPLE_ID, "3.0.0");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"install", source}, {"enable", SAMPLE_ID, "1.0.0"}}) {
    SCOPED_TRACE(args[0]);
    ws.load_store(saved);
    ws.expect_success(args);
    const Snapshot clean = snapshot(ws.root());

    ws.load_store(saved);
    RunOptions closed = ws.options();
    closed.close_stdout = true;
    const RunResult r = run_zelkon(ws.args(args), closed);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: cannot write the result to standard output\n\n"
              "Caused by:\n    Broken pipe (os error 32)\n");
    EXPECT_EQ(snapshot(ws.root()), clean);

    ws.load_store(saved);
    std::string line = std::string(ZELKON_BINARY);
    for (const std::string& a : ws.args(args)) line += " '" + a + "'";
    const RunResult full =
        run_program({"sh", "-c", line + " > /dev/full"}, ws.options());
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device (os error 28)"),
              std::string::npos);
    EXPECT_EQ(snapshot(ws.root()), clean);
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zelkon::testing
