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
#include "commands/verify.h"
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
    {"validate", "PATH", "", Access::reads,
     [](const Values& v) -> Command { return cmd::Validate{v[0]}; },
     [](const Paths&, const Cli& cli) { return validate(the<cmd::Validate>(cli).path); }},
    {"doctor", "", "", Access::reads,
     [](const Values&) -> Command { return cmd::Doctor{}; },
     [](const Paths& p, const Cli&) { return doctor(p); }},
    {"install", "PATH", "", Access::writes_unless_dry_run,
     [](const Values& v) -> Command { return cmd::Install{v[0]}; },
     [](const Paths& p, const Cli& cli) {
       // A dry run only checks the manifest of the path as given.
       const std::string& path = the<cmd::Install>(cli).path;
       return cli.dry_run ? load_manifest(path) : install(p, path);
     }},
    {"enable", "ID", "VERSION", Access::writes,
     [](const Values& v) -> Command {
       return cmd::Enable{v[0], v.size() > 1 ? std::optional(v[1]) : std::nullopt};
     },
     [](const Paths& p, const Cli& cli) {
       const auto& c = the<cmd::Enable>(cli);
       return enable(p, c.id, c.version);
     }},
    {"disable", "ID", "", Access::writes,
     [](const Values& v) -> Command { return cmd::Disable{v[0]}; },
     [](const Paths& p, const Cli& cli) { return disable(p, the<cmd::Disable>(cli).id); }},
    {"rollback", "ID", "", Access::writes,
     [](const Values& v) -> Command { return cmd::Rollback{v[0]}; },
     [](const Paths& p, const Cli& cli) { return rollback(p, the<cmd::Rollback>(cli).id); }},
    {"remove", "ID", "", Access::writes,
     [](const Values& v) -> Command { return cmd::Remove{v[0]}; },
     [](const Paths& p, const Cli& cli) { return remove_widget(p, the<cmd::Remove>(cli).id); }},
    {"list", "", "", Access::reads,
     [](const Values&) -> Command { return cmd::List{}; },
     [](const Paths& p, const Cli&) { return list(p); }},
    {"search", "QUERY", "", Access::reads,
     [](const Values& v) -> Command { return cmd::Search{v[0]}; },
     [](const Paths& p, const Cli& cli) { return search(p, the<cmd::Search>(cli).query); }},
    {"info", "ID", "", Access::reads,
     [](const Values& v) -> Command { return cmd::Info{v[0]}; },
     [](const Paths& p, const Cli& cli) { return info(p, the<cmd::Info>(cli).id); }},
    {"verify", "", "ID", Access::reads,
     [](const Values& v) -> Command {
       return cmd::Verify{v.empty() ? std::nullopt : std::optional(v[0])};
     },
     [](const Paths& p, const Cli& cli) { return verify(p, the<cmd::Verify>(cli).id); },
     verify_status},
    // Prints help; its optional positional names a subcommand.
    {"help", "", "SUBCOMMAND", Access::reads, nullptr, nullptr},
};

// A row for every alternative of Command, and "help".
static_assert(std::size(TABLE) == std::variant_size_v<Command> + 1);

}  // namespace

std::span<const Subcommand> subcommands() { return TABLE; }

}  // namespace zelkon::cli
