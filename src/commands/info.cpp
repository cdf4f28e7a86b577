#include "commands/info.h"

#include "commands/version_manifests.h"
#include "common/printable.h"
#include "common/fs.h"
#include "common/text.h"
#include "store/registry/not_installed.h"
#include "store/registry/registry.h"
#include "store/widget_dir.h"

namespace zelkon {

namespace {

// The entry's "active", or null wherever the lookup finds nothing: info
// describes what is on disk and only decorates it with the registry.
Json active_of(const Json& entry) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find("active");
  return it == entry.end() ? Json(nullptr) : *it;
}

Json member_or_null(const Json& manifest, const char* key) {
  auto it = manifest.find(key);
  return it == manifest.end() ? Json(nullptr) : *it;
}

// The member `id` of the registry file at `path`, or null where it has none.
Result<Json> member_in(const std::string& path, const std::string& id) {
  auto registry = Registry::read(path);
  if (!registry) return fail(registry.error());
  return registry->member(id).value_or(nullptr);
}

std::unexpected<Error> not_installed_here(const Paths& paths, const std::string& id) {
  return fail(not_installed(paths, id, cat("widget is not installed: ", printable(id)), NamesId::YES));
}

}  // namespace

Result<Json> info(const Paths& paths, const std::string& id) {
  // Installed means a widget directory exists, whatever the registry says.
  const auto dir = widget_directory(paths, id);
  if (!dir || !fs::is_directory(*dir)) return not_installed_here(paths, id);
  // Only this widget's entry is built, however large the registry.
  auto entry = member_in(paths.installations_path, id);
  if (!entry) return fail(entry.error());
  Json active = active_of(*entry);
  // Whether it is enabled, and at which version, only enabled.json knows:
  // disable leaves "active" as it was.
  auto enabled = member_in(paths.enabled_path, id);
  if (!enabled) return fail(enabled.error());
  auto versions = load_version_manifests(*dir);
  if (!versions) return fail(versions.error());
  if (versions->empty()) {
    // A remove that ran since the check above leaves the widget not
    // installed, which is what a reader starting now would be told.
    if (!fs::is_directory(*dir)) return not_installed_here(paths, id);
    return fail(cat("no valid installed versions for: ", printable(id)));
  }

  // Descriptive members come from the first version listed, not the newest
  // or the active one.
  const Json& first = versions->front();
  Json doc = Json::object();
  for (const char* key : {"author", "description", "id", "license", "name"}) {
    doc[key] = member_or_null(first, key);
  }
  doc["active"] = std::move(active);
  doc["enabled"] = std::move(*enabled);
  doc["versions"] = std::move(*versions);
  return doc;
}

}  // namespace zelkon
