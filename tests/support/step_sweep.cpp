/*
 * Repeats one command from the same saved store, moving the switch's step on by one each time, and
 * compares the first run that misses its step with a plain run made beforehand. The store is
 * loaded anew for every run, so no run sees what an earlier one left.
 */
#include "support/step_sweep.h"

#include <gtest/gtest.h>

#include "support/widget.h"

namespace zelkon::testing {

std::string two_versions_and_other_enabled(Workspace& ws) {
  ws.install(SAMPLE_ID, "1.0.0");
  ws.install(SAMPLE_ID, "2.0.0", 3, 100);
  ws.expect_success({"enable", SAMPLE_ID});
  ws.install(OTHER_ID, "1.0.0");
  ws.expect_success({"enable", OTHER_ID});
  return ws.save_store("two-versions");
}

int sweep_steps(Workspace& ws, const StepSweep& sweep) {
  ws.load_store(sweep.saved);
  ws.expect_success(sweep.args);
  const Snapshot finished = settled_snapshot(ws.root());
  int met = 0;
  int n = 1;
  // A failure recorded earlier in the test, or by a check, also ends the loop.
  for (; n <= MAX_STEPS && !::testing::Test::HasFailure(); ++n) {
    SCOPED_TRACE(sweep.variable + "=" + std::to_string(n));
    ws.load_store(sweep.saved);
    if (sweep.prepare) sweep.prepare(ws);
    RunOptions::Env env = sweep.env;
    env[sweep.variable] = std::to_string(n);
    const RunResult r = ws.run(sweep.args, env);
    if (!sweep.met(ws, r)) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(settled_snapshot(ws.root()), finished);
      break;
    }
    ++met;
    if (!sweep.check(ws, r)) break;
  }
  // n gets to 401 only if none of the 400 runs broke out of the loop.
  EXPECT_LE(n, MAX_STEPS) << "the command went on past " << MAX_STEPS << " changes";
  EXPECT_GT(met, 0) << "no run met its change: " << sweep.variable << " did nothing";
  return met;
}

}  // namespace zelkon::testing
