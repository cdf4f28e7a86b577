// Runs stopped between two of their changes, for tests that race a run
// against something done to the store at exactly that moment.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/store_check.h"

namespace zelkon::testing {

// Where a stopped run stands against the moment a test waits for.
enum class Moment { kBefore, kAt, kPast };

// Finds the first change N before which the run of `args`, from the store
// `saved`, stands at the moment that `where` tells (runs stop themselves
// with ZELKON_STOP_AT=N; a run that ends without stopping is past it). The
// search halves the steps, so `where` must answer kBefore for every step
// before the moment and kPast for every one after it. At the moment,
// `then` gets the stopped run, to act, send SIGCONT and wait for it.
// Whether the moment was found.
bool stop_at_moment(Workspace& ws, const std::string& saved,
                    const std::vector<std::string>& args,
                    const std::function<Moment(const Workspace&)>& where,
                    const std::function<void(Workspace&, BackgroundRun&)>& then);

}  // namespace zelkon::testing
