/*
 * Each operation loads enabled.json through read_enabled, which settles its top level as an
 * object, then changes that Registry in memory and writes it back whole. A failed read or check
 * returns before anything is written.
 */
#include "store/registry/enabled.h"

#include "common/json.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"

namespace zelkon {

Result<Registry> read_enabled(const Paths& paths) {
  auto enabled = Registry::read(paths.enabled_path);
  if (!enabled) return enabled;
  // Turned into an empty object before the shape check, which would refuse a null; Registry::set
  // and erase both require an object.
  if (enabled->is_null()) return Registry::of(Json::object());
  if (auto shaped = check_top_level(*enabled, "enabled.json"); !shaped) {
    return fail(shaped.error());
  }
  return enabled;
}

Status set_enabled(const Paths& paths, const std::string& id,
                   const std::string& version) {
  auto enabled = read_enabled(paths);
  if (!enabled) return fail(enabled.error());
  // A value that cannot be printed stops here, with the file untouched.
  if (auto set = enabled->set(id, version); !set) return set;
  return enabled->write(paths.enabled_path);
}

Status check_enabled(const Paths& paths) {
  auto enabled = read_enabled(paths);
  if (!enabled) return fail(enabled.error());
  return {};
}

Status unset_enabled(const Paths& paths, const std::string& id) {
  auto enabled = read_enabled(paths);
  if (!enabled) return fail(enabled.error());
  enabled->erase(id);
  return enabled->write(paths.enabled_path);
}

}  // namespace zelkon
