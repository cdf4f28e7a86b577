#include "main/run.h"

#include <unistd.h>

#include "common/fs.h"
#include "main/command_table.h"
#include "main/dispatch.h"
#include "main/output.h"

namespace zelkon {

namespace {

int report(const Error& error) {
  (void)fs::write_to_stream(STDERR_FILENO, format_report(error));
  return 1;
}

// A closed pipe or a full disk must not end in a reported success.
int print(std::string_view text) {
  if (auto written = fs::write_to_stream(STDOUT_FILENO, text); !written) {
    return report(written.error().wrap("cannot write the result to standard output"));
  }
  return 0;
}

// Prints the result of the operation `cli` selects.
int run_and_print(const Cli& cli, const Paths& paths) {
  auto output = dispatch(cli, paths);
  if (!output) return report(output.error());
  if (const auto* text = std::get_if<PrintedText>(&*output)) {
    return print(std::string_view(text->bytes));
  }
  const Json& document = std::get<Json>(*output);
  auto text = to_printed_text(document, cli.json);
  if (!text) return report(text.error());
  if (const int printed = print(*text); printed != 0) return printed;
  return cli.subcommand->status ? cli.subcommand->status(document) : 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  ParseOutcome parsed = parse_cli(args, commands());
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Cli& cli = std::get<Cli>(parsed);

  const Paths paths = resolve_paths(cli.root);
  if (auto made = create_store_directories(paths); !made) {
    return report(made.error());
  }
  return run_and_print(cli, paths);
}

}  // namespace zelkon
