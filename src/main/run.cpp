#include "main/run.h"

#include <unistd.h>

#include "cli/command_table.h"
#include "commands/list.h"
#include "common/fs.h"
#include "main/dispatch.h"

namespace zelkon {

namespace {

int report(const Error& error) {
  (void)fs::write_to_stream(STDERR_FILENO, format_report(error));
  return 1;
}

// A closed pipe or a full disk must not end in a reported success.
template <class Text>
int print(const Result<Text>& text) {
  if (!text) return report(text.error());
  if (auto written = fs::write_to_stream(STDOUT_FILENO, *text); !written) {
    return report(written.error().wrap("cannot write the result to standard output"));
  }
  return 0;
}

// Prints the result of the operation `cli` selects.
int run_and_print(const Cli& cli, const Paths& paths) {
  // A large registry is printed straight from its text: building the
  // document would cost far more than reading the file.
  if (std::holds_alternative<cmd::List>(cli.command)) {
    return print(list_text(paths, cli.json));
  }
  auto document = dispatch(cli, paths);
  if (!document) return report(document.error());
  if (const int printed = print(to_printed_text(*document, cli.json)); printed != 0) {
    return printed;
  }
  const auto status = cli::subcommand_of(cli.command).status;
  return status ? status(*document) : 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  ParseOutcome parsed = parse_cli(args);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Cli& cli = std::get<Cli>(parsed);

  const Paths paths = resolve_paths(cli.root);
  if (auto made = create_store_directories(paths); !made) {
    return report(made.error());
  }
  return run_and_print(cli, paths);
}

}  // namespace zelkon
