// Runs racing on one store. Every writer reads a registry file, changes it
// and replaces it whole, so two writers that overlap would lose one update;
// the store lock must make them take turns.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/store_check.h"

namespace zelkon::testing {
namespace {

namespace stdfs = std::filesystem;

constexpr int WIDGETS = 16;
constexpr int ROUNDS = 3;

std::string widget_id(int i) {
  return "org.example.w" + std::to_string(100 + i);
}

// Starts one run per widget at once, each with the arguments `command`
// gives, and expects every one to succeed.
void race(const Workspace& ws,
          const std::function<std::vector<std::string>(int)>& command) {
  std::vector<BackgroundRun> runs;
  for (int i = 0; i < WIDGETS; ++i) {
    runs.emplace_back(ws.args(command(i)), ws.options());
  }
  for (int i = 0; i < WIDGETS; ++i) {
    const RunResult r = runs[i].wait();
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(command(i)) << r.err;
  }
}

const Json& entry_of(const Json& installations, int i) {
  static const Json missing;
  const auto found = installations.find(widget_id(i));
  return found == installations.end() ? missing : *found;
}

// What each run of the last race leaves: a quarter of the widgets disabled,
// a quarter enabled again, a quarter removed, a quarter given 2.0.0.
enum class Last { kDisabled, kEnabled, kRemoved, kUpgraded };
Last last_command(int i) { return static_cast<Last>(i % 4); }

std::vector<std::string> mixed_command(Workspace& ws, int i) {
  switch (last_command(i)) {
    case Last::kDisabled: return {"disable", widget_id(i)};
    case Last::kEnabled: return {"enable", widget_id(i)};
    case Last::kRemoved: return {"remove", widget_id(i)};
    case Last::kUpgraded: return {"install", ws.source(widget_id(i), "2.0.0")};
  }
  return {};
}

void expect_mixed_outcome(const Workspace& ws) {
  const Json installations = ws.installations();
  const Json enabled = ws.enabled();
  for (int i = 0; i < WIDGETS; ++i) {
    SCOPED_TRACE(widget_id(i));
    const Json& entry = entry_of(installations, i);
    const size_t versions = last_command(i) == Last::kUpgraded ? 2 : 1;
    if (last_command(i) == Last::kRemoved) {
      EXPECT_TRUE(entry.is_null());
      EXPECT_FALSE(enabled.contains(widget_id(i)));
      EXPECT_FALSE(stdfs::exists(ws.root() + "/plugins/" + widget_id(i)));
      continue;
    }
    ASSERT_TRUE(entry.is_object());
    EXPECT_EQ(entry.at("versions").size(), versions);
    EXPECT_EQ(entry.at("active"), "1.0.0");
    EXPECT_EQ(enabled.contains(widget_id(i)),
              last_command(i) != Last::kDisabled);
  }
}

TEST(Concurrency, RacingWritersLoseNoUpdate) {
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Workspace ws;
    // Hundreds of ordinary runs: the leak check at each exit (nearly a quarter
    // of the end-to-end suite's time) is the other tests' concern.
    ws.set_env("ASAN_OPTIONS", asan_options_without_leak_check());
    for (int i = 0; i < WIDGETS; ++i) ws.source(widget_id(i), "1.0.0");

    race(ws, [&](int i) {
      return std::vector<std::string>{"install", ws.source(widget_id(i), "1.0.0")};
    });
    const Json installed = ws.installations();
    for (int i = 0; i < WIDGETS; ++i) {
      const Json& entry = entry_of(installed, i);
      ASSERT_TRUE(entry.is_object()) << widget_id(i);
      EXPECT_EQ(entry.at("versions").size(), 1u) << widget_id(i);
    }

    race(ws, [](int i) {
      return std::vector<std::string>{"enable", widget_id(i)};
    });
    const Json enabled = ws.enabled();
    for (int i = 0; i < WIDGETS; ++i) {
      ASSERT_TRUE(enabled.contains(widget_id(i))) << widget_id(i);
      EXPECT_EQ(enabled.at(widget_id(i)), "1.0.0");
    }

    race(ws, [&](int i) { return mixed_command(ws, i); });
    expect_mixed_outcome(ws);
    EXPECT_EQ(ws.problems(), "");
    EXPECT_EQ(ws.leftovers(), std::vector<std::string>{});
  }
}

// Installs into different stores do not wait for each other, yet share
// the system temporary directory, where each one sweeps the scratch
// directories that killed installs left: a scratch directory still in use
// must survive every sweep.
TEST(Concurrency, InstallsIntoOtherStoresKeepTheirScratch) {
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Workspace ws;
    // Hundreds of ordinary runs: the leak check at each exit (nearly a quarter
    // of the end-to-end suite's time) is the other tests' concern.
    ws.set_env("ASAN_OPTIONS", asan_options_without_leak_check());
    const std::string source = ws.source(widget_id(0), "1.0.0", 8, 4096);
    std::vector<BackgroundRun> runs;
    for (int i = 0; i < WIDGETS; ++i) {
      const std::string store = ws.root() + "/" + std::to_string(i);
      runs.emplace_back(std::vector<std::string>{"--root", store, "install", source},
                        ws.options());
    }
    for (BackgroundRun& run : runs) {
      const RunResult r = run.wait();
      EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_TRUE(stdfs::is_empty(ws.tmpdir()));
  }
}

// Whether the process `pid` waits for a flock, as /proc/locks tells.
bool waits_for_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, arrow, kind, mode, access, owner;
    fields >> number >> arrow >> kind >> mode >> access >> owner;
    if (arrow == "->" && owner == std::to_string(pid)) return true;
  }
  return false;
}

// Waits until `run` either waits for a lock (true) or stops or ends
// without having waited (false): the run itself decides, never a timer.
bool ends_up_waiting(BackgroundRun& run) {
  for (;;) {
    if (waits_for_a_lock(run.pid())) return true;
    // WNOWAIT: the stop or the end stays for the run's own wait.
    siginfo_t info{};
    if (::waitid(P_PID, run.pid(), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == run.pid()) {
      return false;
    }
    ::usleep(1000);
  }
}

// The lock files deleted while one writer holds them and another waits on
// them: when the first ends, the second takes the lock again on the files
// that bear the names now, and a third writer waits for it instead of
// making its own and running beside it. Each writer stops itself before its
// ninth step, past its lock: an open and a flock of each of the two lock
// files, twice at most, then the changes of enable or disable.
TEST(Concurrency, LockFilesDeletedUnderAWriterStillKeepWritersApart) {
  Workspace ws;
  ws.install(widget_id(0), "1.0.0");
  const RunOptions stopping = ws.options({{"ZELKON_STOP_AT", "9"}});
  const std::vector<std::string> lock_files{ws.root() + "/zelkon.lock",
                                            ws.root() + "/config/zelkon.lock"};
  BackgroundRun first(ws.args({"enable", widget_id(0)}), stopping);
  ASSERT_TRUE(first.wait_until_stopped());
  BackgroundRun second(ws.args({"disable", widget_id(0)}), stopping);
  ASSERT_TRUE(ends_up_waiting(second));
  for (const std::string& file : lock_files) ASSERT_TRUE(stdfs::remove(file)) << file;
  first.kill(SIGCONT);
  EXPECT_EQ(first.wait().status, 0);
  ASSERT_TRUE(second.wait_until_stopped());

  BackgroundRun third(ws.args({"enable", widget_id(0)}), stopping);
  EXPECT_TRUE(ends_up_waiting(third)) << "a third writer ran beside the second";
  second.kill(SIGCONT);
  EXPECT_EQ(second.wait().status, 0);
  ASSERT_TRUE(third.wait_until_stopped());
  third.kill(SIGCONT);
  EXPECT_EQ(third.wait().status, 0);
  EXPECT_EQ(ws.enabled().at(widget_id(0)), "1.0.0");
  for (const std::string& file : lock_files) EXPECT_TRUE(stdfs::exists(file)) << file;
}

}  // namespace
}  // namespace zelkon::testing
