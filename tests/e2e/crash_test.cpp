// Runs killed at every step. A test build kills the run just before its
// N-th change of the file system (ZELKON_KILL_AT=N), and each writing
// command is killed once for every N until it runs to its end. After each
// kill: the store is sound, the read-only commands work, the same command
// run again finishes what the user asked, the next writer clears every
// leftover, and nothing the user made beside the store's own files is gone;
// for an install, a directory the user makes at the version's place after
// the kill stays his.
//
// A kill between two changes reaches every state that the store can be
// seen in: each change is one system call, and a kill inside a call leaves
// its change made or not. Only a kill inside a long copy leaves a file half
// written, and that only in scratch or staging, which the next writer
// removes whole without reading it, as it removes the file a step leaves.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>

#include "support/birthless.h"
#include "support/step_sweep.h"
#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr int KILLED = 128 + SIGKILL;

// A command to kill, the store it starts from, and how to tell that a
// second run completed it.
struct KillCase {
  std::string saved;  // Workspace::save_store of the store before the run
  std::vector<std::string> args;
  // Runs the command again (and whatever else completing it takes) and
  // checks that the store is where the user asked for it to be.
  std::function<void(Workspace&)> complete;
  // Whether the user's own directory inside the widget directory of SAMPLE_ID
  // outlives the command (remove takes the widget directory whole).
  bool widget_dir_stays = true;
  // Problems of the store before the run, which the run repairs: a kill
  // may leave them, and the run again must clear them.
  std::vector<std::string> damage = {};
  // For an install: the version it places, below the root. After each kill
  // the user makes a directory of his own there, where the killed run left
  // nothing or a version it had not recorded yet (deleted first).
  std::string version = "";
};

bool is_one_of(const std::string& text, const std::vector<std::string>& options) {
  return std::find(options.begin(), options.end(), text) != options.end();
}

// The read-only commands, on whatever the kill left.
void expect_readers_work(const Workspace& ws) {
  BackgroundRun list(ws.args({"list"}), ws.options());
  BackgroundRun search(ws.args({"search", ""}), ws.options());
  BackgroundRun info(ws.args({"info", SAMPLE_ID}), ws.options());
  const RunResult l = list.wait();
  EXPECT_EQ(l.status, 0) << l.err;
  const RunResult s = search.wait();
  EXPECT_EQ(s.status, 0) << s.err;
  const RunResult i = info.wait();
  EXPECT_TRUE(i.status == 0 ||
              is_one_of(i.err, {"Error: widget is not installed: " + SAMPLE_ID + "\n",
                                "Error: no valid installed versions for: " +
                                    SAMPLE_ID + "\n"}))
      << i.status << " " << i.err;
}

// Directories of the user's whose names look like zelkon's own, each with
// a file in it: none may go.
std::vector<std::string> user_made(const Workspace& ws, const KillCase& c) {
  std::vector<std::string> made{ws.tmpdir() + "/zelkon-backup/keep",
                                ws.tmpdir() + "/zelkon-Ab12Cd/keep",
                                ws.root() + "/.trash-notes/keep",
                                ws.root() + "/.trash-Xy34Zw/keep"};
  if (c.widget_dir_stays) {
    made.push_back(ws.root() + "/plugins/" + SAMPLE_ID + "/.staging-Qr56St/keep");
  }
  return made;
}

void make_user_files(const std::vector<std::string>& files) {
  for (const std::string& file : files) write_file(file, "mine");
}

void expect_user_files(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    EXPECT_TRUE(stdfs::exists(file)) << file << " is gone";
  }
}

// The leftovers, without the user's own look-alikes.
std::vector<std::string> our_leftovers(const Workspace& ws) {
  std::vector<std::string> ours;
  for (const std::string& path : ws.leftovers()) {
    if (!path.ends_with("/zelkon-backup") &&
        path.find("Ab12Cd") == std::string::npos &&
        path.find("Xy34Zw") == std::string::npos &&
        path.find("Qr56St") == std::string::npos &&
        path.find(".trash-notes") == std::string::npos) {
      ours.push_back(path);
    }
  }
  return ours;
}

// Hundreds of runs: the leak check at each exit would cost a third of
// their time, and leaks are the other suites' concern.
void without_leak_check(Workspace& ws) {
  ws.set_env("ASAN_OPTIONS", asan_options_without_leak_check());
}

// The user's directory at the version's place, made after the kill: the
// install run again takes it for his and says the version is there. It
// then goes, for the run again to complete the install. Whether it stood
// where the killed run had placed its version, the case that a reused
// inode number would betray.
bool expect_hand_made_version_stays(Workspace& ws, const KillCase& c) {
  const std::string version = ws.root() + "/" + c.version;
  const std::string name = stdfs::path(version).filename().string();
  const Json installed = ws.installations();
  for (const Json& record : installed.at(SAMPLE_ID).at("versions")) {
    if (record.at("version") == name) return false;  // the killed run's own
  }
  const bool placed = stdfs::exists(version);
  stdfs::remove_all(version);
  write_file(version + "/notes.txt", "mine");
  const RunResult r = ws.run(c.args);
  EXPECT_EQ(r.err, "Error: version already installed: " + SAMPLE_ID + "@" + name + "\n");
  EXPECT_EQ(read_file(version + "/notes.txt"), "mine");
  stdfs::remove_all(version);
  return placed;
}

// After the kill: everything the file header promises. Whether the user's
// directory stood where the killed run had placed its version.
bool check_after_kill(Workspace& ws, const KillCase& c,
                      const std::vector<std::string>& mine) {
  EXPECT_EQ(problems_besides(ws.problems(), c.damage), "");
  expect_readers_work(ws);
  const bool replaced = !c.version.empty() && expect_hand_made_version_stays(ws, c);
  c.complete(ws);
  EXPECT_EQ(ws.problems(), "");
  // An install into the widget clears what an install there left; any
  // writer clears the rest.
  ws.expect_success({"install", ws.source(SAMPLE_ID, "9.0.0")});
  EXPECT_EQ(our_leftovers(ws), std::vector<std::string>{});
  expect_user_files(mine);
  return replaced;
}

bool was_killed(const Workspace&, const RunResult& r) { return r.status == KILLED; }

void kill_at_every_step(Workspace& ws, const KillCase& c) {
  without_leak_check(ws);
  ws.load_store(c.saved);
  const Snapshot before = settled_snapshot(ws.root());
  ws.expect_success(c.args);
  const Snapshot finished = settled_snapshot(ws.root());

  int between = 0;  // kills that found the store neither before nor after
  int left = 0;     // kills that left something for the next writer
  int replaced = 0;  // placed versions the user replaced by his own
  std::set<Snapshot> checked;
  std::vector<std::string> mine;
  const int kills = sweep_steps(
      ws, {"ZELKON_KILL_AT", c.saved, c.args,
           [&](Workspace& ws) {
             mine = user_made(ws, c);
             make_user_files(mine);
           },
           {}, was_killed,
           [&](Workspace& ws, const RunResult&) {
             const Snapshot after = settled_snapshot(ws.root());
             if (after != before && after != finished) ++between;
             if (!our_leftovers(ws).empty()) ++left;
             // Most kills leave a state an earlier one left too.
             Snapshot state = snapshot(ws.root());
             for (auto& [path, value] : snapshot(ws.tmpdir())) {
               state["TMPDIR/" + path] = std::move(value);
             }
             if (checked.insert(std::move(state)).second) {
               replaced += check_after_kill(ws, c, mine);
             }
             return true;
           }});
  std::cout << ::testing::PrintToString(c.args) << ": " << kills
            << " kills, store in between " << between
            << ", leftovers " << left << ", distinct states "
            << checked.size() << ", placed versions replaced by hand " << replaced
            << "\n";
  if (!c.version.empty()) {
    EXPECT_GT(replaced, 0) << "no kill fell between placing and recording";
  }
  // Kills that all land before the first change prove nothing.
  EXPECT_GT(between + left, 0) << "no kill caught the store changing";
}

// Enable, disable and rollback of that store: the run again completes it
// with the widget enabled at `active`, or not enabled with "active" kept.
void expect_activation(const Workspace& ws, const std::string& active,
                       bool is_enabled) {
  const Json entry = ws.installations().at(SAMPLE_ID);
  EXPECT_EQ(entry.at("active"), active);
  EXPECT_EQ(entry.at("versions").size(), 2u);
  const Json on = ws.enabled();
  EXPECT_EQ(on.contains(SAMPLE_ID), is_enabled);
  if (is_enabled && on.contains(SAMPLE_ID)) {
    EXPECT_EQ(on.at(SAMPLE_ID), active);
  }
  EXPECT_EQ(on.at(OTHER_ID), "1.0.0");
}

// The install again ends with the version recorded once, or finds it
// recorded by the killed run.
std::function<void(Workspace&)> install_completes(const std::string& source) {
  return [source](Workspace& ws) {
    const RunResult r = ws.run({"install", source});
    EXPECT_TRUE(r.status == 0 ||
                r.err == "Error: version already installed: " + SAMPLE_ID + "@3.0.0\n")
        << r.err;
    const Json entry = ws.installations().at(SAMPLE_ID);
    EXPECT_EQ(entry.at("versions").size(), 3u) << entry;
    EXPECT_EQ(entry.at("active"), "2.0.0");
    EXPECT_EQ(ws.enabled().at(SAMPLE_ID), "2.0.0");
  };
}

// Installs run where the proof of a placed version matters most: on a file
// system without birth times, where a deleted version's inode number goes
// to the directory the user makes next. Elsewhere where none can be made.
class KillAtEveryInstallStep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mount_.why_not().empty()) {
      ws_.emplace(mount_.path());
    } else {
      std::cout << "on $TMPDIR's file system: " << mount_.why_not() << "\n";
      ws_.emplace();
    }
  }

  BirthlessMount mount_;
  std::optional<Workspace> ws_;
};

const std::string THIRD_VERSION = "plugins/" + SAMPLE_ID + "/3.0.0";

TEST_F(KillAtEveryInstallStep, FromADirectory) {
  Workspace& ws = *ws_;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string source = ws.source(SAMPLE_ID, "3.0.0", 3, 1000);
  kill_at_every_step(ws, {saved, {"install", source}, install_completes(source), true, {},
                          THIRD_VERSION});
}

TEST_F(KillAtEveryInstallStep, FromAnArchive) {
  Workspace& ws = *ws_;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string archive = ws.zip_of(ws.source(SAMPLE_ID, "3.0.0", 3, 1000));
  ASSERT_NE(archive, "");
  kill_at_every_step(ws, {saved, {"install", archive}, install_completes(archive), true, {},
                          THIRD_VERSION});
}

TEST(KillAtEveryStep, Enable) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  kill_at_every_step(ws, {saved, {"enable", SAMPLE_ID, "1.0.0"}, [](Workspace& ws) {
                            ws.expect_success({"enable", SAMPLE_ID, "1.0.0"});
                            expect_activation(ws, "1.0.0", true);
                          }});
}

TEST(KillAtEveryStep, Disable) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  kill_at_every_step(ws, {saved, {"disable", SAMPLE_ID}, [](Workspace& ws) {
                            ws.expect_success({"disable", SAMPLE_ID});
                            expect_activation(ws, "2.0.0", false);
                          }});
}

// rollback chooses by "active", which a killed run may already have set
// without enabled.json: the run again then rolls on to the other version.
// Either way it ends enabled at the version that it reports.
TEST(KillAtEveryStep, Rollback) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  kill_at_every_step(ws, {saved, {"rollback", SAMPLE_ID}, [](Workspace& ws) {
                            const RunResult r = ws.run({"rollback", SAMPLE_ID});
                            EXPECT_EQ(r.status, 0) << r.err;
                            auto reported = parse_json(r.out);
                            ASSERT_TRUE(reported) << r.out;
                            expect_activation(
                                ws, reported->value("version", ""), true);
                          }});
}

// A remove killed before installations.json forgot the widget is undone
// by the next writer and done by the run again; one killed between the two
// registry files is refused when run again ("widget is not installed"),
// and disable clears the member left in enabled.json.
TEST(KillAtEveryStep, Remove) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  int member_left = 0;
  kill_at_every_step(
      ws, {saved, {"remove", SAMPLE_ID},
           [&](Workspace& ws) {
             const RunResult r = ws.run({"remove", SAMPLE_ID});
             if (r.status != 0) {
               EXPECT_EQ(r.err, "Error: widget is not installed: " + SAMPLE_ID + "\n");
               if (ws.enabled().contains(SAMPLE_ID)) {
                 ++member_left;
                 ws.expect_success({"disable", SAMPLE_ID});
               }
             }
             EXPECT_FALSE(ws.installations().contains(SAMPLE_ID));
             EXPECT_FALSE(ws.enabled().contains(SAMPLE_ID));
             EXPECT_FALSE(stdfs::exists(ws.root() + "/plugins/" + SAMPLE_ID));
             EXPECT_EQ(ws.installations().at(OTHER_ID).at("active"), "1.0.0");
             EXPECT_EQ(ws.enabled().at(OTHER_ID), "1.0.0");
           },
           false});
  std::cout << "enabled.json member left for disable: " << member_left << "\n";
}

// One version of two: a remove killed before installations.json stopped
// recording it is undone by the next writer and done by the run again.
TEST(KillAtEveryStep, RemoveOneVersion) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  kill_at_every_step(
      ws, {saved, {"remove", SAMPLE_ID, "1.0.0"}, [&](Workspace& ws) {
             const RunResult r = ws.run({"remove", SAMPLE_ID, "1.0.0"});
             EXPECT_TRUE(r.status == 0 ||
                         r.err == "Error: version is not installed: " + SAMPLE_ID +
                                      "@1.0.0\n")
                 << r.err;
             const Json entry = ws.installations().at(SAMPLE_ID);
             EXPECT_EQ(entry.at("versions").size(), 1u) << entry;
             EXPECT_EQ(entry.at("active"), "2.0.0");
             EXPECT_EQ(ws.enabled().at(SAMPLE_ID), "2.0.0");
             EXPECT_FALSE(stdfs::exists(widget + "/1.0.0"));
             EXPECT_TRUE(stdfs::exists(widget + "/2.0.0/manifest.json"));
           }});
}

// An install that repairs a changed copy: killed anywhere, the copy is the
// damaged one, none, or the whole one, and the install again repairs it.
TEST(KillAtEveryStep, InstallRepairingAChangedCopy) {
  Workspace ws;
  two_versions_and_other_enabled(ws);
  const std::string dir = ws.root() + "/plugins/" + SAMPLE_ID + "/1.0.0";
  write_file(dir + "/main.qml", "changed");
  const std::string saved = ws.save_store("changed");
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  kill_at_every_step(
      ws, {saved, {"install", source},
           [&](Workspace& ws) {
             const RunResult r = ws.run({"install", source});
             EXPECT_TRUE(r.status == 0 ||
                         r.err == "Error: version already installed: " + SAMPLE_ID +
                                      "@1.0.0\n")
                 << r.err;
             EXPECT_EQ(ws.installations().at(SAMPLE_ID).at("versions").size(), 2u);
           },
           true,
           {widget + " lacks its recorded version 1.0.0",
            dir + " is not a whole copy of its source",
            dir + " does not match its recorded digest"}});
}

// Kills `args` at every step from the store `saved`; for the first kills
// that leave a store where `reached` holds, calls `then` on it. How many
// did.
int for_each_kill_reaching(Workspace& ws, const std::string& saved,
                           const std::vector<std::string>& args,
                           const std::function<bool(const Workspace&)>& reached,
                           const std::function<void(Workspace&)>& then) {
  without_leak_check(ws);
  constexpr int ENOUGH = 3;  // the states reached further on are alike
  int hits = 0;
  sweep_steps(ws, {"ZELKON_KILL_AT", saved, args, {}, {}, was_killed,
                   [&](Workspace& ws, const RunResult&) {
                     if (!reached(ws)) return true;
                     then(ws);
                     return ++hits < ENOUGH;
                   }});
  return hits;
}

bool has_staging(const std::string& widget_dir) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(widget_dir, ec)) {
    if (e.path().filename().string().starts_with(".staging-") &&
        e.is_directory()) {
      return true;
    }
  }
  return false;
}

// An install killed before its version left staging has a mark naming that
// version; a directory the user then makes in its place is the user's, and
// the next install leaves it alone.
TEST(KilledRun, AnInstallsMarkGivesAwayNoDirectoryTheUserPlaced) {
  Workspace ws;
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string saved = ws.save_store("one");
  const std::string second = ws.source(SAMPLE_ID, "2.0.0");
  const std::string third = ws.source(SAMPLE_ID, "3.0.0");
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  const int hits = for_each_kill_reaching(
      ws, saved, {"install", second},
      [&](const Workspace&) {
        return has_staging(widget) && !stdfs::exists(widget + "/2.0.0");
      },
      [&](Workspace& ws) {
        write_file(widget + "/2.0.0/notes.txt", "mine");
        ws.expect_success({"install", third});
        EXPECT_EQ(read_file(widget + "/2.0.0/notes.txt"), "mine");
        const RunResult again = ws.run({"install", second});
        EXPECT_EQ(again.err,
                  "Error: version already installed: " + SAMPLE_ID + "@2.0.0\n");
      });
  EXPECT_GT(hits, 0) << "no kill left the version in staging";
}

// A remove killed after it took the widget out of the store and before the
// registry stopped listing it did not happen: the next writer, of any
// command, puts the widget back.
TEST(KilledRun, ARemoveKilledBeforeItsRecordIsUndoneByTheNextWriter) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string widget = ws.root() + "/plugins/" + SAMPLE_ID;
  const int hits = for_each_kill_reaching(
      ws, saved, {"remove", SAMPLE_ID},
      [&](const Workspace& ws) {
        return !stdfs::exists(widget) && ws.installations().contains(SAMPLE_ID);
      },
      [&](Workspace& ws) {
        ws.expect_success({"enable", SAMPLE_ID, "1.0.0"});
        EXPECT_TRUE(stdfs::exists(widget + "/1.0.0/manifest.json"));
        EXPECT_TRUE(stdfs::exists(widget + "/2.0.0/manifest.json"));
        EXPECT_EQ(ws.problems(), "");
        const RunResult info = ws.run({"info", SAMPLE_ID});
        EXPECT_EQ(info.status, 0) << info.err;
        ws.expect_success({"remove", SAMPLE_ID});
        EXPECT_FALSE(stdfs::exists(widget));
      });
  EXPECT_GT(hits, 0) << "no kill fell between the trash and the registry";
}

// The same for one version: the next writer puts it back, whatever it runs.
TEST(KilledRun, ARemoveOfOneVersionKilledBeforeItsRecordIsUndoneByTheNextWriter) {
  Workspace ws;
  const std::string saved = two_versions_and_other_enabled(ws);
  const std::string version = ws.root() + "/plugins/" + SAMPLE_ID + "/1.0.0";
  const int hits = for_each_kill_reaching(
      ws, saved, {"remove", SAMPLE_ID, "1.0.0"},
      [&](const Workspace& ws) {
        return !stdfs::exists(version) &&
               ws.installations().at(SAMPLE_ID).at("versions").size() == 2;
      },
      [&](Workspace& ws) {
        ws.expect_success({"disable", OTHER_ID});
        EXPECT_TRUE(stdfs::exists(version + "/manifest.json"));
        EXPECT_EQ(ws.problems(), "");
        EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
      });
  EXPECT_GT(hits, 0) << "no kill fell between the trash and the registry";
}

}  // namespace
}  // namespace zelkon::testing
