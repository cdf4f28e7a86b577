// The shape of a row of the table of subcommands. One row says everything
// about a command: its name, what it does, its positional arguments, whether
// it writes the store, and the operation it runs. The entry owns the table and hands it to
// the parser, which reads the names and positionals of whatever rows it is
// given; parsing, the help, the store lock and dispatch all read the one
// table, so they cannot disagree about a command, and a command cannot be
// added without saying whether it writes or what it is for.
#pragma once

#include <span>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

struct Cli;
struct Output;
struct Paths;

namespace cli {

// Whether a run of the command changes the store, and so holds its lock.
enum class Access { READS, WRITES, WRITES_UNLESS_DRY_RUN };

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
  // The operation. The parser has already counted the invocation's values
  // against `first` and `second`.
  Result<Output> (*run)(const Paths& paths, const Cli& cli);
  // The exit status of a run whose document was printed, from that
  // document; 0 when not given.
  int (*status)(const Json& result) = nullptr;
};

// Every subcommand in the order the help lists them. The parser adds "help",
// which it answers itself, after the last.
using CommandTable = std::span<const Subcommand>;

}  // namespace cli
}  // namespace zelkon
