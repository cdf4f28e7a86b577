// From a parsed invocation to the operation it selects.
#pragma once

#include "cli/cli.h"
#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// Runs the operation of the row of the table of subcommands that `cli`
// selects; a command whose row says it writes the store runs under the
// store lock.
Result<Json> dispatch(const Cli& cli, const Paths& paths);

}  // namespace zelkon
