// The rows of the table of subcommands, next to the operations they run.
#include "main/command_table.h"

#include "activation/disable.h"
#include "activation/enable.h"
#include "activation/rollback.h"
#include "cli/cli.h"
#include "commands/doctor.h"
#include "commands/info.h"
#include "commands/list.h"
#include "commands/remove.h"
#include "commands/remove_version.h"
#include "commands/search.h"
#include "commands/validate.h"
#include "commands/verify.h"
#include "install/install.h"
#include "main/output.h"
#include "manifest/manifest.h"
#include "store/paths.h"

namespace zelkon {

namespace {

using cli::Access;
using cli::Subcommand;

// The value of the row's first positional, and of its second when given.
const std::string& first(const Cli& cli) { return cli.values[0]; }
std::optional<std::string> second(const Cli& cli) {
  // The size test must come before the index, since values has no second element when the optional
  // positional was left out. nullopt passes that absence on, and enable and remove each give it
  // their own meaning.
  return cli.values.size() > 1 ? std::optional(cli.values[1]) : std::nullopt;
}

// A dry run of a writer checks and reports, and changes nothing.
Changes changes(const Cli& cli) {
  // dispatch tests the same dry_run flag and then runs a WRITES_UNLESS_DRY_RUN row without the
  // store lock, so such a row must hand this value on to its operation.
  return cli.dry_run ? Changes::DRY_RUN : Changes::APPLY;
}

// A row's access decides whether dispatch takes the store lock and empties the trash first, so an
// operation that writes must not be marked READS. The name is also a key: run compares it with
// "list" and passes it to view_of. A status function, as in verify's row, is consulted only after
// a JSON document was printed; a row that gives PrintedText exits by the outcome of the print
// alone.
constexpr Subcommand TABLE[] = {
    {"validate", "check a widget or .zip file; print its manifest",
     {"PATH", "a widget directory, or a .zip file holding one"}, {}, Access::READS,
     [](const Paths&, const Cli& cli) -> Result<Output> { return validate(first(cli)); }},
    {"doctor", "report the store's state and whether orvix runs", {}, {}, Access::READS,
     [](const Paths& p, const Cli&) -> Result<Output> { return doctor(p); }},
    {"install", "install a widget from a directory or a .zip file",
     {"PATH", "a widget directory or a .zip file holding one"}, {},
     Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       // A dry run checks what validate checks, and installs nothing.
       return cli.dry_run ? validate(first(cli))
                          : install(p, first(cli), {.allow_unsigned = cli.allow_unsigned});
     }},
    {"enable", "enable a widget at VERSION or its latest install",
     {"ID", "the widget's id, as its manifest gives it"},
     {"VERSION", "installed version to enable; default: the latest"},
     Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       return enable(p, first(cli), second(cli), changes(cli));
     }},
    {"disable", "withdraw a widget from the enabled set", {"ID", "the widget's id"}, {},
     Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       return disable(p, first(cli), changes(cli));
     }},
    {"rollback", "enable the latest install other than the active",
     {"ID", "the widget's id"}, {}, Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       return rollback(p, first(cli), changes(cli));
     }},
    {"remove", "delete a widget, or one version of it",
     {"ID", "the widget's id"},
     {"VERSION", "the one version to delete; default: the whole widget"},
     Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       // The presence of VERSION alone picks the operation: "remove ID" deletes the whole widget,
       // while "remove ID 1.2.0" deletes just that version.
       if (const auto version = second(cli)) {
         return remove_version(p, first(cli), *version, changes(cli));
       }
       return remove_widget(p, first(cli), changes(cli));
     }},
    // A large registry is printed straight from its text: building the
    // document would cost far more than reading the file.
    {"list", "print the installed widgets and their versions", {}, {}, Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       // At a terminal without --json, run tries list's own view first and comes here only when
       // that gives none; the json flag is passed on because this text is printed without further
       // formatting.
       auto text = list_text(p, cli.json);
       if (!text) return fail(text.error());
       return PrintedText{std::move(*text)};
     }},
    {"search", "find versions by id, name or description",
     {"QUERY", "the text to look for, in any case"}, {}, Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return search(p, first(cli)); }},
    {"info", "describe a widget, its versions and its state", {"ID", "the widget's id"},
     {}, Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return info(p, first(cli)); }},
    {"verify", "check installed files against their recorded digests", {},
     {"ID", "the widget to check; default: every widget"}, Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       // The one positional is optional here, so values may be empty, and first may be called only
       // after that test.
       return verify(p, cli.values.empty() ? std::nullopt : std::optional(first(cli)));
     },
     verify_status},
};

}  // namespace

// TABLE has static storage, so its rows outlive the parsed command line, whose subcommand pointer
// is still used after the command has run.
cli::CommandTable commands() { return TABLE; }

}  // namespace zelkon
