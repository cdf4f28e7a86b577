// From a parsed invocation to the operation it selects.
#pragma once

#include "cli/cli.h"
#include "common/error.h"
#include "main/output.h"
#include "store/paths.h"

namespace zelkon {

// Runs the operation of the row that `cli` selects; a command whose row says
// it writes the store runs under the store lock.
Result<Output> dispatch(const Cli& cli, const Paths& paths);

}  // namespace zelkon
