// The command line: one subcommand with its arguments and four global options.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelkon {

namespace cmd {
struct Validate { std::string path; };
struct Doctor {};
struct Install { std::string path; };
struct Enable {
  std::string id;
  std::optional<std::string> version;
};
struct Disable { std::string id; };
struct Rollback { std::string id; };
struct Remove { std::string id; };
struct List {};
struct Search { std::string query; };
struct Info { std::string id; };
struct Verify { std::optional<std::string> id; };
}  // namespace cmd

// In the order of the rows of the table of subcommands (cli/command_table.h),
// which is also the order the help lists them in.
using Command = std::variant<cmd::Validate, cmd::Doctor, cmd::Install,
                             cmd::Enable, cmd::Disable, cmd::Rollback,
                             cmd::Remove, cmd::List, cmd::Search, cmd::Info,
                             cmd::Verify>;

struct Cli {
  std::optional<std::string> root;
  Command command;
  bool json = false;
  bool non_interactive = false;
  bool dry_run = false;
};

// What parsing ended in: the invocation to run, or the exit status of a run
// that the parser has already finished (help, version: 0; usage error: 2),
// its text already written.
using ParseOutcome = std::variant<Cli, int>;

ParseOutcome parse_cli(const std::vector<std::string>& args);

}  // namespace zelkon
