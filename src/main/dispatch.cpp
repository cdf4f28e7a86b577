#include "main/dispatch.h"

#include "store/lock.h"
#include "store/trash.h"

namespace zelkon {

namespace {

bool writes_store(const cli::Subcommand& command, const Cli& cli) {
  switch (command.access) {
    case cli::Access::READS:
      return false;
    case cli::Access::WRITES:
      return true;
    case cli::Access::WRITES_UNLESS_DRY_RUN:
      return !cli.dry_run;
  }
  return true;  // a kind of access this switch does not know yet: be safe
}

}  // namespace

Result<Output> dispatch(const Cli& cli, const Paths& paths) {
  const cli::Subcommand& command = *cli.subcommand;
  if (!writes_store(command, cli)) return command.run(paths, cli);
  auto lock = StoreLock::acquire(paths);
  if (!lock) return fail(lock.error());
  // Whatever a killed run was deleting goes now, while no other writer runs.
  empty_trash(paths);
  return command.run(paths, cli);
}

}  // namespace zelkon
