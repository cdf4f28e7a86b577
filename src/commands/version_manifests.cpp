#include "commands/version_manifests.h"

#include "common/printable.h"
#include "common/fs.h"
#include "common/text.h"
#include "manifest/manifest.h"

namespace zelkon {

Result<Json> load_version_manifests(const std::string& widget_dir) {
  Json manifests = Json::array();
  auto entries = fs::list_directory(widget_dir);
  if (!entries) {
    // Listed a moment ago by the caller, now removed: the state after that
    // removal, not a failure.
    if (!fs::exists(widget_dir)) return manifests;
    return fail(entries.error().wrap(
        cat("cannot list the widget directory ", printable(widget_dir))));
  }
  for (const fs::DirEntry& entry : *entries) {
    if (!fs::is_directory_entry(widget_dir, entry)) continue;
    auto manifest = load_manifest(fs::join(widget_dir, entry.name));
    if (manifest) manifests.push_back(std::move(*manifest));
  }
  return manifests;
}

}  // namespace zelkon
