#include "main/dispatch.h"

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
#include "store/lock.h"
#include "store/trash.h"

namespace zelkon {

namespace {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

bool writes_store(const Cli& cli) {
  return std::visit(
      Overloaded{
          [&](const cmd::Install&) { return !cli.dry_run; },
          [](const cmd::Enable&) { return true; },
          [](const cmd::Disable&) { return true; },
          [](const cmd::Rollback&) { return true; },
          [](const cmd::Remove&) { return true; },
          [](const auto&) { return false; },
      },
      cli.command);
}

Result<Json> run_operation(const Cli& cli, const Paths& p) {
  return std::visit(
      Overloaded{
          [](const cmd::Validate& c) { return validate(c.path); },
          [&](const cmd::Doctor&) { return doctor(p); },
          [&](const cmd::Install& c) {
            // A dry run only checks the manifest of the path as given.
            return cli.dry_run ? load_manifest(c.path) : install(p, c.path);
          },
          [&](const cmd::Enable& c) { return enable(p, c.id, c.version); },
          [&](const cmd::Disable& c) { return disable(p, c.id); },
          [&](const cmd::Rollback& c) { return rollback(p, c.id); },
          [&](const cmd::Remove& c) { return remove_widget(p, c.id); },
          [&](const cmd::List&) { return list(p); },
          [&](const cmd::Search& c) { return search(p, c.query); },
          [&](const cmd::Info& c) { return info(p, c.id); },
      },
      cli.command);
}

}  // namespace

Result<Json> dispatch(const Cli& cli, const Paths& paths) {
  if (!writes_store(cli)) return run_operation(cli, paths);
  auto lock = StoreLock::acquire(paths);
  if (!lock) return fail(lock.error());
  // Whatever a killed run was deleting goes now, while no other writer runs.
  empty_trash(paths);
  return run_operation(cli, paths);
}

}  // namespace zelkon
