// What zelkon deletes and overwrites: only what it can prove that it made
// for this store. Killed runs' leftovers carry a mark beside them (a
// ".zelkon" file holding {"made_by": "zelkon", "purpose": ...}); the next
// writer clears those, and never anything that merely has a similar name.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;


// The mark that a run killed while it owned `dir` left beside it.
void mark_as_left_by_killed_run(const std::string& dir, const std::string& purpose,
                                const Json& note = Json::object()) {
  Json mark = note;
  mark["format"] = 1;
  mark["made_by"] = "zelkon";
  mark["purpose"] = purpose;
  write_file(dir + ".zelkon", mark.dump() + "\n");
}

// Leftovers of killed runs beside look-alikes of the user's: the next
// writer of each place clears the marked ones and keeps the rest; a
// scratch directory whose owner still runs (it holds the mark's flock)
// stays until it ends.
TEST(Leftovers, NextWritersClearOnlyWhatKilledRunsLeft) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  write_file(ws.root() + "/.trash-Ab12Cd/tree/1.0.0/manifest.json", "{");
  mark_as_left_by_killed_run(ws.root() + "/.trash-Ab12Cd", "trash");
  write_file(widget + "/.staging-Ab12Cd/payload/manifest.json", "{");
  mark_as_left_by_killed_run(widget + "/.staging-Ab12Cd", "staging",
                             {{"version", "2.0.0"}});
  write_file(ws.tmpdir() + "/zelkon-Ab12Cd/widget/manifest.json", "{");
  mark_as_left_by_killed_run(ws.tmpdir() + "/zelkon-Ab12Cd", "scratch");
  write_file(ws.tmpdir() + "/zelkon-Live12/widget/kept", "");
  mark_as_left_by_killed_run(ws.tmpdir() + "/zelkon-Live12", "scratch");
  const int live = ::open((ws.tmpdir() + "/zelkon-Live12.zelkon").c_str(),
                          O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  // The user's own, with the same names but no mark.
  write_file(ws.root() + "/.trash-Cd34Ef/notes", "user data");
  write_file(widget + "/.staging-Cd34Ef/notes", "user data");
  write_file(ws.tmpdir() + "/zelkon-Cd34Ef/notes", "user data");
  write_file(ws.tmpdir() + "/zelkon-backup/notes", "user data");

  const RunResult info = ws.run({"info", SAMPLE_ID});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(parse_json(info.out).value_or(Json()).value("versions", Json()).size(), 1u);
  const RunResult search = ws.run({"search", ""});
  EXPECT_EQ(parse_json(search.out).value_or(Json()).size(), 1u) << search.out;

  ws.expect_success({"disable", SAMPLE_ID});
  EXPECT_FALSE(stdfs::exists(ws.root() + "/.trash-Ab12Cd"));
  EXPECT_FALSE(stdfs::exists(ws.root() + "/.trash-Ab12Cd.zelkon"));
  EXPECT_TRUE(stdfs::exists(widget + "/.staging-Ab12Cd"));

  ws.install(SAMPLE_ID, "2.0.0");
  EXPECT_FALSE(stdfs::exists(widget + "/.staging-Ab12Cd"));
  EXPECT_FALSE(stdfs::exists(widget + "/.staging-Ab12Cd.zelkon"));
  EXPECT_FALSE(stdfs::exists(ws.tmpdir() + "/zelkon-Ab12Cd"));
  EXPECT_FALSE(stdfs::exists(ws.tmpdir() + "/zelkon-Ab12Cd.zelkon"));
  EXPECT_TRUE(stdfs::exists(ws.tmpdir() + "/zelkon-Live12/widget/kept"));

  ::close(live);
  ws.install(SAMPLE_ID, "3.0.0");
  EXPECT_FALSE(stdfs::exists(ws.tmpdir() + "/zelkon-Live12"));
  EXPECT_FALSE(stdfs::exists(ws.tmpdir() + "/zelkon-Live12.zelkon"));
  for (const std::string& kept :
       {ws.root() + "/.trash-Cd34Ef/notes", widget + "/.staging-Cd34Ef/notes",
        ws.tmpdir() + "/zelkon-Cd34Ef/notes",
        ws.tmpdir() + "/zelkon-backup/notes"}) {
    EXPECT_EQ(read_file(kept), "user data") << kept;
  }
  stdfs::remove_all(ws.root() + "/.trash-Cd34Ef");
  stdfs::remove_all(widget + "/.staging-Cd34Ef");
  EXPECT_EQ(ws.problems(), "");
}

// A version directory that the registry does not list is "already
// installed", unless it is the one an install's staging mark names and
// noted: the install that placed it was killed before recording it, and
// the next install of that version replaces it. A link in its place is
// never followed.
TEST(Leftovers, OnlyAKilledInstallsVersionGivesWayToTheNextInstall) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;

  write_file(widget + "/2.0.0/manifest.json", "{\"by\": \"hand\"}");
  const RunResult by_hand = ws.run({"install", ws.source(SAMPLE_ID, "2.0.0")});
  EXPECT_EQ(by_hand.status, 1);
  EXPECT_EQ(by_hand.err, "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n");
  EXPECT_EQ(read_file(widget + "/2.0.0/manifest.json"), "{\"by\": \"hand\"}");
  stdfs::remove_all(widget + "/2.0.0");

  // A mark alone proves nothing: the install must have noted the very
  // directory it placed, as a run killed between placing and recording has.
  const std::string second = ws.source(SAMPLE_ID, "2.0.0");
  const std::string saved = ws.save_store("one");
  bool placed = false;
  for (int n = 1; n <= 400 && !placed; ++n) {
    ws.load_store(saved);
    const RunResult killed =
        ws.run({"install", second}, {{"ZELKON_KILL_AT", std::to_string(n)}});
    if (killed.status != 128 + SIGKILL) break;
    placed = stdfs::exists(widget + "/2.0.0") &&
             ws.installations()
                     .at(SAMPLE_ID).at("versions").size() == 1u;
  }
  ASSERT_TRUE(placed) << "no kill fell between placing and recording";
  ws.install(SAMPLE_ID, "2.0.0");

  write_file(ws.root() + "/../outside/3.0.0/keep", "x");
  stdfs::create_directory_symlink(ws.root() + "/../outside/3.0.0",
                                  widget + "/3.0.0");
  mark_as_left_by_killed_run(widget + "/.staging-Cd34Ef", "staging",
                             {{"version", "3.0.0"}});
  const RunResult linked = ws.run({"install", ws.source(SAMPLE_ID, "3.0.0")});
  EXPECT_EQ(linked.err, "Error: version already installed: " + SAMPLE_ID + "@3.0.0\n");
  EXPECT_EQ(read_file(ws.root() + "/../outside/3.0.0/keep"), "x");
  stdfs::remove(widget + "/3.0.0");

  const RunResult again = ws.run({"install", ws.source(SAMPLE_ID, "2.0.0")});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n");
  EXPECT_EQ(ws.installations()
                .at(SAMPLE_ID).at("versions").size(),
            2u);
  EXPECT_EQ(ws.problems(), "");
}

// Two stores that share one config directory (only XDG_DATA_HOME differs)
// both write its enabled.json, through one temporary file: their writers
// must take turns, or updates are lost and the file can be left torn.
TEST(SharedConfig, WritersOfTwoStoresLoseNoUpdate) {
  constexpr int WIDGETS = 16;
  TempDir dir;
  stdfs::create_directories(dir / "tmp");
  const auto options = [&](int i) {
    RunOptions o;
    o.env = {{"XDG_DATA_HOME", dir / ("data" + std::to_string(i % 2))},
             {"XDG_CONFIG_HOME", dir / "config"},
             {"TMPDIR", dir / "tmp"},
             // Hundreds of ordinary runs: the leak check at each exit (nearly a quarter
             // of the end-to-end suite's time) is the other tests' concern.
             {"ASAN_OPTIONS", asan_options_without_leak_check()}};
    return o;
  };
  const auto id = [](int i) { return "org.example.w" + std::to_string(100 + i); };
  for (int i = 0; i < WIDGETS; ++i) {
    Json manifest = sample_manifest();
    manifest["id"] = id(i);
    write_widget(dir / ("sources/" + id(i)), manifest);
    const RunResult r =
        run_zelkon({"install", dir / ("sources/" + id(i))}, options(i));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const auto race = [&](const std::string& command) {
    std::vector<BackgroundRun> runs;
    for (int i = 0; i < WIDGETS; ++i) {
      runs.emplace_back(std::vector<std::string>{command, id(i)}, options(i));
    }
    for (int i = 0; i < WIDGETS; ++i) {
      const RunResult r = runs[i].wait();
      EXPECT_EQ(r.status, 0) << command << " " << id(i) << ": " << r.err;
    }
    return registry_file(dir / "config/zelkon/enabled.json");
  };
  for (int round = 0; round < 3 && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Json enabled = race("enable");
    for (int i = 0; i < WIDGETS; ++i) {
      EXPECT_EQ(enabled.value(id(i), Json()), "1.0.0") << id(i);
    }
    EXPECT_EQ(race("disable"), Json::object());
  }
}

// A remove that cannot finish leaves the store as it was: the widget's
// files, taken out before the registry is written, go back when that write
// fails, and a full disk stops it before anything moves.
TEST(RemoveFailure, LeavesTheWidgetInPlace) {
  struct Case {
    const char* what;
    std::string limit;  // a shell command run before zelkon
    std::function<void(const Workspace&)> arrange;
    std::string error;
  } cases[] = {
      {"a directory in place of installations.tmp", "true",
       [](const Workspace& ws) {
         stdfs::create_directories(ws.root() + "/installations.tmp/x");
       },
       "Is a directory (os error 21)"},
      {"a full disk", "ulimit -f 0", [](const Workspace&) {},
       "File too large (os error 27)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workspace ws;
    ws.install(SAMPLE_ID, "1.0.0");
    ws.install(SAMPLE_ID, "2.0.0");
    ws.expect_success({"enable", SAMPLE_ID});
    c.arrange(ws);
    const Snapshot before = snapshot(ws.root());
    std::vector<std::string> argv{"sh", "-c", c.limit + " && exec \"$@\"", "sh",
                                  ZELKON_BINARY};
    for (const std::string& a : ws.args({"remove", SAMPLE_ID})) argv.push_back(a);
    const RunResult r = run_program(argv, ws.options());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(ws.root()), before)
        << describe_difference(before, snapshot(ws.root()));
    EXPECT_EQ(ws.problems(), "");
  }
}

}  // namespace
}  // namespace zelkon::testing
