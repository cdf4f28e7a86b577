/*
 * Searches by halves for the step at which a background run stands at a wanted moment, then stops
 * a fresh run there and hands it to the caller. Each probe loads the saved store again and is let
 * run to its end before the next begins.
 */
#include "support/stops.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "support/step_sweep.h"

namespace zelkon::testing {

namespace {

// The run stopped before its `n`-th change, or nothing when it ended first.
std::unique_ptr<BackgroundRun> stopped_at(Workspace& ws, const std::string& saved,
                                          const std::vector<std::string>& args, int n) {
  ws.load_store(saved);
  // Many runs: the leak check at each exit is the other suites' concern.
  auto run = std::make_unique<BackgroundRun>(
      ws.args(args), ws.options({{"ZELKON_STOP_AT", std::to_string(n)},
                                 {"ASAN_OPTIONS", asan_options_without_leak_check()}}));
  if (run->wait_until_stopped()) return run;
  // The run has ended already; this only collects it.
  run->wait();
  return nullptr;
}

void let_go(BackgroundRun& run) {
  run.kill(SIGCONT);
  run.wait();
}

}  // namespace

bool stop_at_moment(Workspace& ws, const std::string& saved,
                    const std::vector<std::string>& args,
                    const std::function<Moment(const Workspace&)>& where,
                    const std::function<void(Workspace&, BackgroundRun&)>& then) {
  int low = 1;
  int high = MAX_STEPS;
  // Narrows to the first step that is not kBefore. With the moment at step 3, the probes at 200,
  // 100, 50, 25, 13, 7 and 4 lower `high`, 2 raises `low` to 3, and 3 brings `high` down to it.
  while (low < high) {
    const int middle = (low + high) / 2;
    auto run = stopped_at(ws, saved, args, middle);
    const Moment seen = run ? where(ws) : Moment::kPast;
    if (run) let_go(*run);
    if (seen == Moment::kBefore) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  SCOPED_TRACE("ZELKON_STOP_AT=" + std::to_string(low));
  auto run = stopped_at(ws, saved, args, low);
  if (!run) return false;
  // The search also settles on a step when the moment does not exist, so the answer is checked
  // once more.
  if (where(ws) != Moment::kAt) {
    let_go(*run);
    return false;
  }
  then(ws, *run);
  return true;
}

}  // namespace zelkon::testing
