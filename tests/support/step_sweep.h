// One command run again and again from the same store, a test build made to
// meet something at its N-th change of the file system for N = 1, 2, ...
// (ZELKON_KILL_AT=N: killed just before it; ZELKON_FAIL_AT=N: that change
// fails), until a run goes past its last change and ends as a plain run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/store_check.h"

namespace zelkon::testing {

struct StepSweep {
  std::string variable;  // "ZELKON_KILL_AT" or "ZELKON_FAIL_AT"
  std::string saved;     // Workspace::save_store of the store every run starts from
  std::vector<std::string> args;
  // Before each run, on the loaded store; may be empty.
  std::function<void(Workspace&)> prepare;
  // Further variables of the runs with the variable set.
  RunOptions::Env env;
  // Whether the run met its N-th change rather than running past the last.
  std::function<bool(const Workspace&, const RunResult&)> met;
  // After a run that met its change; false ends the sweep there.
  std::function<bool(Workspace&, const RunResult&)> check;
};

// A second widget, beside SAMPLE_ID.
inline const std::string OTHER_ID = "org.example.other";

// The store the sweeps start from: SAMPLE_ID 1.0.0 and 2.0.0 installed,
// 2.0.0 enabled, and OTHER_ID 1.0.0 enabled beside. Saved; its path.
std::string two_versions_and_other_enabled(Workspace& ws);

// More changes than any command makes.
inline constexpr int MAX_STEPS = 400;

// Runs the sweep. The command is first run plainly from the saved store;
// the run that goes past its last change must end as that run did, with
// status 0 and the same store. Fails the test where no run met its change
// (a build without the switch runs clean at once) or where MAX_STEPS runs
// all did. Returns how many runs met theirs.
int sweep_steps(Workspace& ws, const StepSweep& sweep);

}  // namespace zelkon::testing
