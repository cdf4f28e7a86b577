// The help texts: the program's, and each subcommand's.
#pragma once

#include <string>

#include "cli/command_table.h"

namespace zelkon::cli {

inline constexpr std::string_view ABOUT = "Local Zelkon widget manager";
inline constexpr std::string_view VERSION_LINE = "zelkon " ZELKON_VERSION "\n";

std::string program_help();
std::string subcommand_help(const Subcommand& subcommand);

}  // namespace zelkon::cli
