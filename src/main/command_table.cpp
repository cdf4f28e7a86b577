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
#include "commands/search.h"
#include "commands/validate.h"
#include "install/install.h"
#include "manifest/manifest.h"
#include "store/paths.h"

namespace zelkon {

namespace {

using cli::Access;
using cli::Subcommand;

// The value of the row's first positional, and of its second when given.
const std::string& first(const Cli& cli) { return cli.values[0]; }
std::optional<std::string> second(const Cli& cli) {
  return cli.values.size() > 1 ? std::optional(cli.values[1]) : std::nullopt;
}

constexpr Subcommand TABLE[] = {
    {"validate", "PATH", "", Access::READS,
     [](const Paths&, const Cli& cli) -> Result<Output> { return validate(first(cli)); }},
    {"doctor", "", "", Access::READS,
     [](const Paths& p, const Cli&) -> Result<Output> { return doctor(p); }},
    {"install", "PATH", "", Access::WRITES_UNLESS_DRY_RUN,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       // A dry run only checks the manifest of the path as given.
       return cli.dry_run ? load_manifest(first(cli)) : install(p, first(cli));
     }},
    {"enable", "ID", "VERSION", Access::WRITES,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       return enable(p, first(cli), second(cli));
     }},
    {"disable", "ID", "", Access::WRITES,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return disable(p, first(cli)); }},
    {"rollback", "ID", "", Access::WRITES,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return rollback(p, first(cli)); }},
    {"remove", "ID", "", Access::WRITES,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       return remove_widget(p, first(cli));
     }},
    // A large registry is printed straight from its text: building the
    // document would cost far more than reading the file.
    {"list", "", "", Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> {
       auto text = list_text(p, cli.json);
       if (!text) return fail(text.error());
       return PrintedText{std::move(*text)};
     }},
    {"search", "QUERY", "", Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return search(p, first(cli)); }},
    {"info", "ID", "", Access::READS,
     [](const Paths& p, const Cli& cli) -> Result<Output> { return info(p, first(cli)); }},
};

}  // namespace

cli::CommandTable commands() { return TABLE; }

}  // namespace zelkon
