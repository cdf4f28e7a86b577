// The help texts: the program's, and each subcommand's.
#pragma once

#include <string>

#include "cli/grammar.h"

namespace zelkon::cli {

std::string program_help();
std::string subcommand_help(const Subcommand& subcommand);

}  // namespace zelkon::cli
