#include "main/run.h"

#include <unistd.h>

#include <optional>

#include "common/fs.h"
#include "main/command_table.h"
#include "main/dispatch.h"
#include "main/output.h"
#include "views/list_view.h"
#include "views/views.h"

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

// A person at a terminal who did not ask for JSON gets a view; a pipe, a
// file and --json get the document, as scripts and the shell expect it.
bool for_a_person(const Cli& cli) { return !cli.json && ::isatty(STDOUT_FILENO) == 1; }

// list's view reads the registry files itself, without the document.
std::optional<int> print_list_view(const Cli& cli, const Paths& paths) {
  if (cli.subcommand->name != "list" || !for_a_person(cli)) return std::nullopt;
  auto view = views::list_view(paths);
  if (!view) return report(view.error());
  if (!*view) return std::nullopt;
  return print(**view);
}

// Prints the result of the operation `cli` selects.
int run_and_print(const Cli& cli, const Paths& paths) {
  if (const auto printed = print_list_view(cli, paths)) return *printed;
  auto output = dispatch(cli, paths);
  if (!output) return report(output.error());
  if (const auto* text = std::get_if<PrintedText>(&*output)) {
    return print(std::string_view(text->bytes));
  }
  const Json& document = std::get<Json>(*output);
  std::optional<std::string> view;
  if (for_a_person(cli)) view = views::view_of(cli.subcommand->name, document, cli.dry_run);
  auto text = view ? Result<std::string>(std::move(*view))
                   : to_printed_text(document, cli.json);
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
