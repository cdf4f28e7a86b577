// The rows of the table of subcommands, next to the operations they run.
#include "cli/command_table.h"

#include "activation/disable.h"
#include "activation/enable.h"
#include "activation/rollback.h"
#include "commands/doctor.h"
#include "commands/info.h"
#include "commands/list.h"
#include "commands/remove.h"
#include "commands/search.h"
#include "commands/validate.h"
#include "install/install.h"
#include "manifest/manifest.h"
#include "store/paths.h"

namespace zelkon::cli {

namespace {

using Values = std::vector<std::string>;

template <class C>
const C& the(const Cli& cli) {
  return std::get<C>(cli.command);
}

constexpr Subcommand TABLE[] = {
    {"validate", "check a widget directory's manifest and print it",
     {"PATH", "a widget directory, with manifest.json at its top"}, {}, Access::reads,
     [](const Values& v) -> Command { return cmd::Validate{v[0]}; },
     [](const Paths&, const Cli& cli) { return validate(the<cmd::Validate>(cli).path); }},
    {"doctor", "report the store's state and whether orvix runs", {}, {},
     Access::reads,
     [](const Values&) -> Command { return cmd::Doctor{}; },
     [](const Paths& p, const Cli&) { return doctor(p); }},
    {"install", "install a widget from a directory or a .zip file",
     {"PATH", "a widget directory or a .zip file holding one"}, {},
     Access::writes_unless_dry_run,
     [](const Values& v) -> Command { return cmd::Install{v[0]}; },
     [](const Paths& p, const Cli& cli) {
       // A dry run only checks the manifest of the path as given.
       const std::string& path = the<cmd::Install>(cli).path;
       return cli.dry_run ? load_manifest(path) : install(p, path);
     }},
    {"enable", "enable a widget at VERSION or its latest install",
     {"ID", "the widget's id, as its manifest gives it"},
     {"VERSION", "installed version to enable; default: the latest"},
     Access::writes,
     [](const Values& v) -> Command {
       return cmd::Enable{v[0], v.size() > 1 ? std::optional(v[1]) : std::nullopt};
     },
     [](const Paths& p, const Cli& cli) {
       const auto& c = the<cmd::Enable>(cli);
       return enable(p, c.id, c.version);
     }},
    {"disable", "withdraw a widget from the enabled set",
     {"ID", "the widget's id"}, {}, Access::writes,
     [](const Values& v) -> Command { return cmd::Disable{v[0]}; },
     [](const Paths& p, const Cli& cli) { return disable(p, the<cmd::Disable>(cli).id); }},
    {"rollback", "enable the latest install other than the active",
     {"ID", "the widget's id"}, {}, Access::writes,
     [](const Values& v) -> Command { return cmd::Rollback{v[0]}; },
     [](const Paths& p, const Cli& cli) { return rollback(p, the<cmd::Rollback>(cli).id); }},
    {"remove", "delete a widget, all its versions and records",
     {"ID", "the widget's id"}, {}, Access::writes,
     [](const Values& v) -> Command { return cmd::Remove{v[0]}; },
     [](const Paths& p, const Cli& cli) { return remove_widget(p, the<cmd::Remove>(cli).id); }},
    {"list", "print the installed widgets and their versions", {}, {},
     Access::reads,
     [](const Values&) -> Command { return cmd::List{}; },
     [](const Paths& p, const Cli&) { return list(p); }},
    {"search", "find versions by id, name or description",
     {"QUERY", "the text to look for, in any case"}, {}, Access::reads,
     [](const Values& v) -> Command { return cmd::Search{v[0]}; },
     [](const Paths& p, const Cli& cli) { return search(p, the<cmd::Search>(cli).query); }},
    {"info", "describe a widget, its versions and its state",
     {"ID", "the widget's id"}, {}, Access::reads,
     [](const Values& v) -> Command { return cmd::Info{v[0]}; },
     [](const Paths& p, const Cli& cli) { return info(p, the<cmd::Info>(cli).id); }},
    // Prints help; its optional positional names a subcommand.
    {"help", "print the help of zelkon or of a subcommand", {},
     {"SUBCOMMAND", "the subcommand to describe"}, Access::reads, nullptr,
     nullptr},
};

// A row for every alternative of Command, and "help".
static_assert(std::size(TABLE) == std::variant_size_v<Command> + 1);

}  // namespace

std::span<const Subcommand> subcommands() { return TABLE; }

}  // namespace zelkon::cli
