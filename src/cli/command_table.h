// The shape of a row of the table of subcommands. One row says everything
// about a command: its name, its positional arguments, whether it writes the
// store, and the operation it runs. The entry owns the table and hands it to
// the parser, which reads the names and positionals of whatever rows it is
// given; parsing, the help, the store lock and dispatch all read the one
// table, so they cannot disagree about a command, and a command cannot be
// added without saying whether it writes.
#pragma once

#include <span>
#include <string_view>
#include <variant>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"

namespace zelkon {

struct Cli;
struct Paths;

// Text in the very form the entry prints, line feed included: a command
// that can form its output faster than building the document gives this.
struct PrintedText {
  FileBytes bytes;
};

// What an operation gives the entry to print.
using Output = std::variant<Json, PrintedText>;

namespace cli {

// Whether a run of the command changes the store, and so holds its lock.
enum class Access { READS, WRITES, WRITES_UNLESS_DRY_RUN };

struct Subcommand {
  std::string_view name;
  std::string_view first;   // required positional, or empty
  std::string_view second;  // optional positional, or empty
  Access access;
  // The operation. The parser has already counted the invocation's values
  // against `first` and `second`.
  Result<Output> (*run)(const Paths& paths, const Cli& cli);
};

// Every subcommand in the order the help lists them. The parser adds "help",
// which it answers itself, after the last.
using CommandTable = std::span<const Subcommand>;

}  // namespace cli
}  // namespace zelkon
