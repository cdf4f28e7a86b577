// Readers racing a writer. search and info take no lock, so a widget that
// another run removes or installs may vanish or appear between their
// listing of a directory and their reading of it; what they then report is
// the store before or after that run, never an error of their own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/store_check.h"
#include "support/widget.h"

namespace zelkon::testing {
namespace {

// Widgets that search reads besides SAMPLE_ID, which widens the time between its
// listing of the plugins directory and its reading of SAMPLE_ID's directory.
constexpr int OTHERS = 24;
// Searches started together in each round.
constexpr int SEARCHES = 3;
constexpr int RACE_ROUNDS = 20;

std::string other_id(int i) { return "org.example.w" + std::to_string(100 + i); }

// Removes SAMPLE_ID and installs it again from `source`, over and over, until
// stopped.
class Churn {
 public:
  Churn(const Workspace& ws, const std::string& source)
      : thread_([this, &ws, source] {
          while (!stop_) {
            failures_ += ws.run({"remove", SAMPLE_ID}).status != 0;
            failures_ += ws.run({"install", source}).status != 0;
          }
        }) {}
  ~Churn() { stop(); }

  // Stops the churn; how many of its runs failed.
  int stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return failures_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> failures_{0};
  std::thread thread_;
};

// How the readers found SAMPLE_ID over all rounds.
struct Seen {
  int search_with = 0;
  int search_without = 0;
  int info_with = 0;
  int info_without = 0;
};

TEST(ReaderRace, SearchAndInfoReportAWidgetThatComesAndGoesWithoutFailing) {
  Workspace ws;
  // Hundreds of ordinary runs: the leak check at each exit (nearly a quarter
  // of the end-to-end suite's time) is the other tests' concern.
  ws.set_env("ASAN_OPTIONS", asan_options_without_leak_check());
  for (int i = 0; i < OTHERS; ++i) ws.install(other_id(i), "1.0.0");
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string not_installed = "Error: widget is not installed: " + SAMPLE_ID + "\n";
  // Between the creation of the widget directory and the rename of its
  // first version into it, the widget has no version yet.
  const std::string no_version = "Error: no valid installed versions for: " + SAMPLE_ID + "\n";

  Churn writer(ws, source);
  Seen seen;
  for (int round = 0; round < RACE_ROUNDS && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<BackgroundRun> search_runs;
    for (int i = 0; i < SEARCHES; ++i) {
      search_runs.emplace_back(ws.args({"search", ""}), ws.options());
    }
    BackgroundRun info_run(ws.args({"info", SAMPLE_ID}), ws.options());
    for (BackgroundRun& run : search_runs) {
      const RunResult search = run.wait();
      EXPECT_EQ(search.status, 0) << search.err;
      const size_t hits = parse_json(search.out).value_or(Json::array()).size();
      EXPECT_TRUE(hits == size_t{OTHERS} || hits == size_t{OTHERS} + 1) << search.out;
      ++(hits == size_t{OTHERS} + 1 ? seen.search_with : seen.search_without);
    }
    const RunResult info = info_run.wait();
    if (info.status == 0) {
      ++seen.info_with;
    } else {
      EXPECT_TRUE(info.err == not_installed || info.err == no_version) << info.err;
      ++seen.info_without;
    }
  }
  EXPECT_EQ(writer.stop(), 0);
  // Only readers that met the widget both present and absent raced its
  // removal and installation.
  EXPECT_GT(seen.search_with, 0);
  EXPECT_GT(seen.search_without, 0);
  EXPECT_GT(seen.info_with, 0);
  EXPECT_GT(seen.info_without, 0);
  EXPECT_EQ(ws.problems(), "");
}

// verify finds the widget's directory gone while the registry, not yet
// rewritten, still names it: remove takes the files first. It must wait for
// the remove to end and report the store after it, not a lost version.
TEST(ReaderRace, VerifyReportsAWidgetThatComesAndGoesAsNeverDamaged) {
  Workspace ws;
  // Hundreds of ordinary runs: the leak check at each exit (nearly a quarter
  // of the end-to-end suite's time) is the other tests' concern.
  ws.set_env("ASAN_OPTIONS", asan_options_without_leak_check());
  for (int i = 0; i < OTHERS; ++i) ws.install(other_id(i), "1.0.0");
  const std::string source = ws.source(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "1.0.0");
  const std::string without = R"({"checked":)" + std::to_string(OTHERS) + R"(,"problems":[]})" "\n";
  const std::string with = R"({"checked":)" + std::to_string(OTHERS + 1) + R"(,"problems":[]})" "\n";

  Churn writer(ws, source);
  int seen_with = 0, seen_without = 0;
  for (int round = 0; round < RACE_ROUNDS && !::testing::Test::HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<BackgroundRun> runs;
    for (int i = 0; i < SEARCHES; ++i) runs.emplace_back(ws.args({"verify"}), ws.options());
    for (BackgroundRun& run : runs) {
      const RunResult r = run.wait();
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_TRUE(r.out == with || r.out == without) << r.out;
      seen_with += r.out == with;
      seen_without += r.out == without;
    }
  }
  EXPECT_EQ(writer.stop(), 0);
  EXPECT_GT(seen_with, 0);
  EXPECT_GT(seen_without, 0);
  EXPECT_EQ(ws.problems(), "");
}

}  // namespace
}  // namespace zelkon::testing
