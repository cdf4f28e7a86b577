#include "activation/disable.h"

#include "store/registry/enabled.h"

namespace zelkon {

Result<Json> disable(const Paths& paths, const std::string& id) {
  // Neither installed nor enabled is checked: disabling is always allowed.
  if (auto u = unset_enabled(paths, id); !u) return fail(u.error());
  return Json{{"disabled", id}};
}

}  // namespace zelkon
