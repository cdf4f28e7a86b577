// The program's table of subcommands, which the parser is handed.
#pragma once

#include "cli/command_table.h"

namespace zelkon {

// Every command zelkon runs, in the order the help lists them.
cli::CommandTable commands();

}  // namespace zelkon
