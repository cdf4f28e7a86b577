#include "activation/rollback.h"

#include "activation/enable.h"
#include "store/registry/not_installed.h"
#include "store/registry/shape.h"

namespace zelkon {

namespace {

// A missing, null or non-string "active" is "", which no record is expected
// to carry, so the newest record qualifies.
std::string active_version(const Json& entry) {
  if (!entry.is_object()) return "";
  auto it = entry.find("active");
  return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

// The most recently installed version other than the active one; no memory
// of earlier activations, so two rollbacks in a row swap back.
Result<std::string> rollback_target(const Paths& paths, const Registry& installations,
                                    const std::string& id) {
  const std::optional<Json> entry = installations.member(id);
  if (!entry) {
    return fail(not_installed(paths, id, "widget is not installed", NamesId::NO));
  }
  auto versions = versions_of(*entry, id);
  if (!versions) return fail(versions.error());
  const std::string current = active_version(*entry);
  for (auto it = (*versions)->rbegin(); it != (*versions)->rend(); ++it) {
    auto version = version_of(*it, id);
    if (!version) return version;
    if (*version != current) return version;
  }
  return fail("no previous version");
}

}  // namespace

Result<Json> rollback(const Paths& paths, const std::string& id, Changes changes) {
  auto installations = Registry::read(paths.installations_path);
  if (!installations) return fail(installations.error());
  auto target = rollback_target(paths, *installations, id);
  if (!target) return fail(target.error());
  // enable does every write, from the registry as read here.
  return enable_in(paths, *installations, id, *target, changes);
}

}  // namespace zelkon
