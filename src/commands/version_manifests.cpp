#include "commands/version_manifests.h"

#include "common/fs.h"
#include "manifest/manifest.h"

namespace zelkon {

Result<Json> load_version_manifests(const std::string& widget_dir) {
  auto entries = fs::list_directory(widget_dir);
  if (!entries) return fail(entries.error());
  Json manifests = Json::array();
  for (const fs::DirEntry& entry : *entries) {
    if (!fs::is_directory_entry(widget_dir, entry)) continue;
    auto manifest = load_manifest(fs::join(widget_dir, entry.name));
    if (manifest) manifests.push_back(std::move(*manifest));
  }
  return manifests;
}

}  // namespace zelkon
