#include "commands/search.h"

#include <string_view>

#include "commands/version_manifests.h"
#include "common/fs.h"
#include "common/lowercase.h"

namespace zelkon {

namespace {

const Json& member(const Json& manifest, const char* key) {
  static const Json missing;
  auto it = manifest.find(key);
  return it == manifest.end() ? missing : *it;
}

// A field that is not a string searches as "": only the empty query finds it.
bool contains(const Json& field, std::string_view lowered_query) {
  if (!field.is_string()) return lowered_query.empty();
  return lowercase(field.get_ref<const std::string&>()).find(lowered_query) !=
         std::string::npos;
}

bool matches(const Json& manifest, std::string_view lowered_query) {
  for (const char* key : {"id", "name", "description"}) {
    if (contains(member(manifest, key), lowered_query)) return true;
  }
  return false;
}

Json hit(const Json& manifest) {
  Json h = Json::object();
  for (const char* key : {"description", "id", "name", "version"}) {
    h[key] = member(manifest, key);
  }
  return h;
}

}  // namespace

Result<Json> search(const Paths& paths, const std::string& query) {
  const std::string lowered_query = lowercase(query);
  Json hits = Json::array();
  if (!fs::stat(paths.plugins_dir)) return hits;
  auto widgets = fs::list_directory(paths.plugins_dir);
  if (!widgets) return fail(widgets.error());
  for (const fs::DirEntry& widget : *widgets) {
    if (!fs::is_directory_entry(paths.plugins_dir, widget)) continue;
    auto manifests = load_version_manifests(fs::join(paths.plugins_dir, widget.name));
    // A widget directory that cannot be listed is passed over, as a version
    // whose manifest cannot be read is: one such widget hides no other.
    if (!manifests) continue;
    for (const Json& manifest : *manifests) {
      if (matches(manifest, lowered_query)) hits.push_back(hit(manifest));
    }
  }
  return hits;
}

}  // namespace zelkon
