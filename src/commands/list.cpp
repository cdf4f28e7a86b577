/*
 * Reads the installations registry and returns its printed bytes, or the read's error when that
 * fails.
 */
#include "commands/list.h"

#include "store/registry/registry.h"

namespace zelkon {

Result<FileBytes> list_text(const Paths& paths, bool pretty) {
  auto registry = Registry::read(paths.installations_path);
  if (!registry) return fail(registry.error());
  return std::move(*registry).printed(pretty);
}

}  // namespace zelkon
