// The table of subcommands. One row says everything about a command: its
// name, what it does, its positional arguments, whether it writes the
// store, how its arguments become a `Command`, and the operation it runs.
// Parsing, the help, the store lock and dispatch all read this one table,
// so they cannot disagree about a command, and a command cannot be added
// without saying whether it writes or what it is for.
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

// A positional argument: its name in the usage line, and a line of help.
struct Argument {
  std::string_view name;  // empty: no such argument
  std::string_view help;
};

struct Subcommand {
  std::string_view name;
  std::string_view summary;  // one line for the help, lower case, no stop
  Argument first;            // required positional
  Argument second;           // optional positional
  Access access;
  // The command made of its positional values, which the parser has
  // already counted against `first` and `second`.
  Command (*build)(const std::vector<std::string>& values);
  // The operation, given the invocation that `build` made.
  Result<Json> (*run)(const Paths& paths, const Cli& cli);
};

// Every subcommand in the order the help lists them, which is also the
// order of the alternatives of `Command`; "help" comes last and has neither
// `build` nor `run`, since the parser answers it. The rows are defined with
// the operations they run, in main/command_table.cpp.
std::span<const Subcommand> subcommands();

// The subcommand called `name`, or nullptr.
const Subcommand* find_subcommand(std::string_view name);

// The subcommand a mistyped `word` most likely meant: the nearest by edits
// (a letter added, dropped, changed, or two swapped), at most two edits away
// and fewer than the word has letters, or the one whose name `word` begins
// with three letters or more. Nullptr when nothing is that near.
const Subcommand* nearest_subcommand(std::string_view word);

// The row of a parsed command.
const Subcommand& subcommand_of(const Command& command);

}  // namespace cli
}  // namespace zelkon
