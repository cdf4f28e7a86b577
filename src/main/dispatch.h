// From a parsed invocation to the operation it selects.
#pragma once

#include "cli/cli.h"
#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// Runs the one operation that `cli` selects. Commands that write the store
// run under the store lock.
Result<Json> dispatch(const Cli& cli, const Paths& paths);

}  // namespace zelkon
