// The program's table of subcommands, which the parser is handed.
#pragma once

#include "cli/subcommand.h"

namespace zelkon {

// Every command zelkon runs, in the order the help lists them.
cli::CommandTable commands();

}  // namespace zelkon
