// Runs killed with SIGKILL at random moments. Whatever moment the kill
// hits, the store must stay usable: both registry files parse, no version
// directory is half copied or half deleted, the read-only commands work,
// and the same command run again completes what the user asked.
//
// The moments are drawn from a seed printed at the start of each test; set
// ZELKON_CRASH_SEED to draw the same moments again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "support/store_check.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

constexpr int KILLS = 50;
// Of those, how many must find the store changed (see the end of
// kill_at_random_moments).
constexpr int MIN_KILLS_DURING_CHANGE = 2;
const std::string ID = "org.example.clock";
const std::string OTHER = "org.example.other";
// A widget of a few MiB, so that copying and deleting it takes a while.
constexpr int BIG_FILES = 4;
constexpr size_t BIG_SIZE = size_t{1} << 20;
// A widget of many files, so that deleting it takes a while.
constexpr int MANY_FILES = 1000;
constexpr size_t SMALL_SIZE = 512;

uint64_t crash_seed() {
  if (const char* fixed = std::getenv("ZELKON_CRASH_SEED")) {
    return std::strtoull(fixed, nullptr, 10);
  }
  return std::random_device{}();
}

// A command to kill, the store it starts from, and how to tell that a
// second run completed it.
struct KillCase {
  std::string saved;  // Workspace::save_store of the store before the run
  std::vector<std::string> args;
  // Runs the command again (and whatever else completing it takes) and
  // checks that the store is where the user asked for it to be.
  std::function<void(Workspace&)> complete;
};

// How often the kill found the store untouched, finished, or in between.
struct Tally {
  int untouched = 0;
  int finished = 0;
  int between = 0;
};

// The median time of three runs of `args` on the store `saved`.
Micros median_duration(const Workspace& ws, const std::string& saved,
                       const std::vector<std::string>& args) {
  std::vector<Micros> times;
  for (int i = 0; i < 3; ++i) {
    ws.load_store(saved);
    const auto start = Clock::now();
    const RunResult r = ws.run(args);
    times.push_back(std::chrono::duration_cast<Micros>(Clock::now() - start));
    EXPECT_EQ(r.status, 0) << r.err;
  }
  std::sort(times.begin(), times.end());
  return times[1];
}

bool is_one_of(const std::string& text, const std::vector<std::string>& options) {
  return std::find(options.begin(), options.end(), text) != options.end();
}

// The read-only commands, on whatever the kill left.
void expect_readers_work(const Workspace& ws) {
  BackgroundRun list(ws.args({"list"}), ws.options());
  BackgroundRun search(ws.args({"search", ""}), ws.options());
  BackgroundRun info(ws.args({"info", ID}), ws.options());
  const RunResult l = list.wait();
  EXPECT_EQ(l.status, 0) << l.err;
  const RunResult s = search.wait();
  EXPECT_EQ(s.status, 0) << s.err;
  const RunResult i = info.wait();
  EXPECT_TRUE(i.status == 0 ||
              is_one_of(i.err, {"Error: widget is not installed: " + ID + "\n",
                                "Error: no valid installed versions for: " +
                                    ID + "\n"}))
      << i.status << " " << i.err;
}

// Everything a killed run may have left: `state`, the store with its
// leftovers, and the scratch directories in TMPDIR.
Snapshot left_behind(const Workspace& ws, Snapshot state) {
  for (auto& [path, value] : snapshot(ws.tmpdir())) {
    state["TMPDIR/" + path] = std::move(value);
  }
  return state;
}

void kill_at_random_moments(Workspace& ws, const KillCase& c) {
  // Hundreds of runs: the leak check at each exit would cost a third of
  // their time, and leaks are the other suites' concern.
  const char* asan = std::getenv("ASAN_OPTIONS");
  ws.set_env("ASAN_OPTIONS",
             asan && *asan ? std::string(asan) + ":detect_leaks=0"
                           : std::string("detect_leaks=0"));
  const uint64_t seed = crash_seed();
  std::cout << "crash seed " << seed << "\n";
  std::mt19937_64 rng(seed);
  const Micros usual = median_duration(ws, c.saved, c.args);
  // Under the sanitizers most of a short run is the program starting up,
  // when a kill can only find the store untouched: the moments are drawn
  // from the time the program takes to start until its usual end.
  const Micros startup =
      std::min(usual, median_duration(ws, c.saved, {"--version"}));
  const Snapshot finished = settled_snapshot(ws.root());
  ws.load_store(c.saved);
  const Snapshot before = settled_snapshot(ws.root());

  const Snapshot pristine = snapshot(ws.root());
  int touched = 0;  // kills that found the store changed, leftovers counted
  Tally tally;
  std::set<Snapshot> checked;
  for (int k = 0; k < KILLS && !::testing::Test::HasFailure(); ++k) {
    ws.load_store(c.saved);
    const Micros delay{std::uniform_int_distribution<int64_t>(startup.count(), usual.count())(rng)};
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(k) +
                 " after " + std::to_string(delay.count()) + " us");
    {
      BackgroundRun run(ws.args(c.args), ws.options());
      std::this_thread::sleep_for(delay);
      run.kill(SIGKILL);
    }
    // One walk of the store per kill: the store is large for some cases.
    Snapshot raw = snapshot(ws.root());
    const Snapshot after = settled(raw);
    ++(after == before ? tally.untouched
                       : after == finished ? tally.finished : tally.between);
    if (raw != pristine) ++touched;
    // The checks below depend on nothing but what the kill left, and most
    // kills leave a state an earlier one left too.
    if (!checked.insert(left_behind(ws, std::move(raw))).second) continue;
    EXPECT_EQ(ws.problems(), "");
    expect_readers_work(ws);
    c.complete(ws);
    EXPECT_EQ(ws.problems(), "");
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  }
  std::cout << "start-up " << startup.count() << " us, usual run "
            << usual.count() << " us; " << KILLS
            << " kills: untouched " << tally.untouched << ", finished "
            << tally.finished << ", in between " << tally.between
            << "; store changed " << touched << "; distinct states checked "
            << checked.size() << "\n";
  // Kills that all land before the first change to the store would prove
  // nothing. The share that lands later depends on how much of the run its
  // change takes: on a heavily loaded machine enable, whose change is a
  // small part of its run, saw 10 of 50 and the other commands 38 to 50.
  // Two leaves room for a slower machine and still fails when no kill
  // reaches the store.
  EXPECT_GE(touched, MIN_KILLS_DURING_CHANGE)
      << "the kills did not catch the store changing";
}

Json installations(const Workspace& ws) {
  return registry_file(ws.root() + "/installations.json");
}
Json enabled(const Workspace& ws) {
  return registry_file(ws.root() + "/config/enabled.json");
}

void expect_run(const Workspace& ws, const std::vector<std::string>& args) {
  const RunResult r = ws.run(args);
  EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args) << r.err;
}

// 1.0.0 and 2.0.0 installed, 2.0.0 enabled.
std::string two_versions_enabled(Workspace& ws, int files = 0, size_t size = 0) {
  ws.install(ID, "1.0.0", files, size);
  ws.install(ID, "2.0.0", files, size);
  expect_run(ws, {"enable", ID});
  return ws.save_store("two-versions");
}

// Enable, disable and rollback of that store: the run again completes it
// with the widget enabled at `active`, or not enabled with "active" kept.
void expect_activation(const Workspace& ws, const std::string& active,
                       bool is_enabled) {
  const Json entry = installations(ws).at(ID);
  EXPECT_EQ(entry.at("active"), active);
  EXPECT_EQ(entry.at("versions").size(), 2u);
  const Json on = enabled(ws);
  EXPECT_EQ(on.contains(ID), is_enabled);
  if (is_enabled && on.contains(ID)) {
    EXPECT_EQ(on.at(ID), active);
  }
}

TEST(Crash, KilledInstallIsCompletedByTheNextInstall) {
  Workspace ws;
  ws.install(ID, "1.0.0");
  expect_run(ws, {"enable", ID});
  const std::string big = ws.source(ID, "2.0.0", BIG_FILES, BIG_SIZE);
  const std::string next = ws.source(ID, "3.0.0");
  kill_at_random_moments(
      ws, {ws.save_store("one-version"), {"install", big}, [&](Workspace& ws) {
             const RunResult r = ws.run({"install", big});
             EXPECT_TRUE(r.status == 0 ||
                         r.err == "Error: version already installed: " + ID +
                                      "@2.0.0\n")
                 << r.err;
             const Json entry = installations(ws).at(ID);
             EXPECT_EQ(entry.at("versions").size(), 2u) << entry;
             EXPECT_EQ(entry.at("active"), "1.0.0");
             EXPECT_EQ(enabled(ws).at(ID), "1.0.0");
             // A killed install that had recorded its version may have left
             // its staging directory; the next install there clears it.
             if (!ws.leftovers().empty()) expect_run(ws, {"install", next});
           }});
}

TEST(Crash, KilledEnableIsCompletedByTheNextEnable) {
  Workspace ws;
  const std::string saved = two_versions_enabled(ws);
  kill_at_random_moments(ws, {saved, {"enable", ID, "1.0.0"}, [](Workspace& ws) {
                                expect_run(ws, {"enable", ID, "1.0.0"});
                                expect_activation(ws, "1.0.0", true);
                              }});
}

TEST(Crash, KilledDisableIsCompletedByTheNextDisable) {
  Workspace ws;
  const std::string saved = two_versions_enabled(ws);
  kill_at_random_moments(ws, {saved, {"disable", ID}, [](Workspace& ws) {
                                expect_run(ws, {"disable", ID});
                                expect_activation(ws, "2.0.0", false);
                              }});
}

// rollback chooses by "active", which a killed run may already have set
// without enabled.json: the run again then rolls on to the other version.
// Either way it ends enabled at the version that it reports.
TEST(Crash, KilledRollbackEndsEnabledAtAVersionOnTheNextRollback) {
  Workspace ws;
  const std::string saved = two_versions_enabled(ws);
  kill_at_random_moments(ws, {saved, {"rollback", ID}, [](Workspace& ws) {
                                const RunResult r = ws.run({"rollback", ID});
                                EXPECT_EQ(r.status, 0) << r.err;
                                auto reported = parse_json(r.out);
                                ASSERT_TRUE(reported) << r.out;
                                expect_activation(
                                    ws, reported->value("version", ""), true);
                              }});
}

// A remove killed after installations.json forgot the widget but before
// enabled.json did cannot be run again ("widget is not installed", as for
// any id the registry does not list); disable then clears the member.
TEST(Crash, KilledRemoveLeavesTheWidgetWholeOrGoneAndIsCompleted) {
  Workspace ws;
  two_versions_enabled(ws, MANY_FILES, SMALL_SIZE);
  ws.install(OTHER, "1.0.0");
  expect_run(ws, {"enable", OTHER});
  int member_left = 0;
  kill_at_random_moments(
      ws, {ws.save_store("remove"), {"remove", ID}, [&](Workspace& ws) {
             const RunResult r = ws.run({"remove", ID});
             if (r.status != 0) {
               EXPECT_EQ(r.err, "Error: widget is not installed: " + ID + "\n");
               if (enabled(ws).contains(ID)) {
                 ++member_left;
                 expect_run(ws, {"disable", ID});
               }
             }
             EXPECT_FALSE(installations(ws).contains(ID));
             EXPECT_FALSE(enabled(ws).contains(ID));
             EXPECT_FALSE(stdfs::exists(ws.root() + "/plugins/" + ID));
             EXPECT_EQ(installations(ws).at(OTHER).at("active"), "1.0.0");
             EXPECT_EQ(enabled(ws).at(OTHER), "1.0.0");
           }});
  std::cout << "enabled.json member left for disable: " << member_left << "\n";
}

}  // namespace
}  // namespace zelkon::testing
