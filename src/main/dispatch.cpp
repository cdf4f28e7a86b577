#include "main/dispatch.h"

#include "cli/command_table.h"
#include "store/lock.h"
#include "store/trash.h"

namespace zelkon {

namespace {

bool writes_store(const cli::Subcommand& command, const Cli& cli) {
  switch (command.access) {
    case cli::Access::reads:
      return false;
    case cli::Access::writes:
      return true;
    case cli::Access::writes_unless_dry_run:
      return !cli.dry_run;
  }
  return true;  // a kind of access this switch does not know yet: be safe
}

}  // namespace

Result<Json> dispatch(const Cli& cli, const Paths& paths) {
  const cli::Subcommand& command = cli::subcommand_of(cli.command);
  if (!writes_store(command, cli)) return command.run(paths, cli);
  auto lock = StoreLock::acquire(paths);
  if (!lock) return fail(lock.error());
  // Whatever a killed run was deleting goes now, while no other writer runs.
  empty_trash(paths);
  return command.run(paths, cli);
}

}  // namespace zelkon
