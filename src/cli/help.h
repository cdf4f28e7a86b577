// The help texts: the program's, and each subcommand's.
#pragma once

#include <string>

#include "cli/subcommand.h"

namespace zelkon::cli {

inline constexpr std::string_view ABOUT = "Local Zelkon widget manager";
inline constexpr std::string_view VERSION_LINE = "zelkon " ZELKON_VERSION "\n";

// The row of the parser's own subcommand, which prints help; its optional
// positional names a subcommand.
inline constexpr Subcommand HELP_ROW{"help",
                                     "print the help of zelkon or of a subcommand",
                                     {},
                                     {"SUBCOMMAND", "the subcommand to describe"},
                                     Access::READS,
                                     nullptr};

std::string program_help(CommandTable table);
std::string subcommand_help(const Subcommand& subcommand);

}  // namespace zelkon::cli
