// The table of subcommands. One row says everything about a command: its
// name, its positional arguments, whether it writes the store, how its
// arguments become a `Command`, and the operation it runs. Parsing, the
// help, the store lock and dispatch all read this one table, so they cannot
// disagree about a command, and a command cannot be added without saying
// whether it writes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "common/error.h"
#include "common/json.h"

namespace zelkon {

struct Paths;

namespace cli {

// Whether a run of the command changes the store, and so holds its lock.
enum class Access { reads, writes, writes_unless_dry_run };

struct Subcommand {
  std::string_view name;
  std::string_view first;   // required positional, or empty
  std::string_view second;  // optional positional, or empty
  Access access;
  // The command made of its positional values, which the parser has
  // already counted against `first` and `second`.
  Command (*build)(const std::vector<std::string>& values);
  // The operation, given the invocation that `build` made.
  Result<Json> (*run)(const Paths& paths, const Cli& cli);
  // The exit status of a run whose result was printed, from that result;
  // 0 when not given.
  int (*status)(const Json& result) = nullptr;
};

// Every subcommand in the order the help lists them, which is also the
// order of the alternatives of `Command`; "help" comes last and has neither
// `build` nor `run`, since the parser answers it. The rows are defined with
// the operations they run, in main/command_table.cpp.
std::span<const Subcommand> subcommands();

// The subcommand called `name`, or nullptr.
const Subcommand* find_subcommand(std::string_view name);

// The row of a parsed command.
const Subcommand& subcommand_of(const Command& command);

}  // namespace cli
}  // namespace zelkon
