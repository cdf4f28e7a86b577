// The command line: one subcommand with its arguments and four global options.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/subcommand.h"

namespace zelkon {

struct Cli {
  std::optional<std::string> root;
  // The row of the table the parser was given, never "help".
  const cli::Subcommand* subcommand = nullptr;
  // Its positional values, as many as the row allows.
  std::vector<std::string> values;
  bool json = false;
  bool non_interactive = false;
  bool dry_run = false;
  // Read by install alone; no variable of the environment sets it.
  bool allow_unsigned = false;
};

// What parsing ended in: the invocation to run, or the exit status of a run
// that the parser has already finished (help, version: 0; usage error: 2),
// its text already written.
using ParseOutcome = std::variant<Cli, int>;

// Reads `args` (without the program name) against the subcommands of
// `table`.
ParseOutcome parse_cli(const std::vector<std::string>& args, cli::CommandTable table);

}  // namespace zelkon
