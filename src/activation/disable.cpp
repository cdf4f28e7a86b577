#include "activation/disable.h"

#include "store/registry/enabled.h"

namespace zelkon {

Result<Json> disable(const Paths& paths, const std::string& id, Changes changes) {
  // Neither installed nor enabled is checked: disabling is always allowed.
  auto done = changes == Changes::DRY_RUN ? check_enabled(paths)
                                          : unset_enabled(paths, id);
  if (!done) return fail(done.error());
  return Json{{"disabled", id}};
}

}  // namespace zelkon
