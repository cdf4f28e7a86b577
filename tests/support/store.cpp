/*
 * Sets up a store's directories below a temporary directory, fills it with sample widgets and
 * reads its registry files back. Problems met while setting up or parsing are recorded as test
 * failures and do not throw, so the test goes on.
 */
#include "support/store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/widget.h"

namespace zelkon::testing {

namespace {

Json parse_file(const std::string& path) {
  auto value = parse_json(read_file(path));
  if (!value) {
    ADD_FAILURE() << path << ": " << value.error().message;
    // The caller gets a JSON null after the failure is recorded.
    return nullptr;
  }
  return *value;
}

}  // namespace

TestStore::TestStore() : paths(resolve_paths(dir / "store")) {
  if (auto made = create_store_directories(paths); !made) {
    ADD_FAILURE() << made.error().message;
  }
}

std::string TestStore::installations_text() const {
  return read_file(paths.installations_path);
}
std::string TestStore::enabled_text() const {
  return read_file(paths.enabled_path);
}
Json TestStore::installations() const {
  return parse_file(paths.installations_path);
}
Json TestStore::enabled() const { return parse_file(paths.enabled_path); }

std::string TestStore::add_version(const std::string& id,
                                   const std::string& version,
                                   const Json& overrides) const {
  const std::string dir = paths.plugins_dir + "/" + id + "/" + version;
  Json manifest = sample_manifest();
  manifest["id"] = id;
  manifest["version"] = version;
  // Merged last, so `overrides` can replace even the id and version just set; the directory's name
  // still follows the arguments.
  manifest.update(overrides);
  write_widget(dir, manifest);
  return dir;
}

Json widget_entry(const std::vector<std::string>& versions, const Json& active) {
  Json records = Json::array();
  for (const std::string& v : versions) {
    // The digest is a filler of the right form, 64 hex digits, and is not computed from any widget
    // tree.
    records.push_back({{"sha256", std::string(64, 'a')}, {"version", v}});
  }
  return {{"active", active}, {"versions", records}};
}

void TestStore::make_version_dirs() const {
  const Json registry = installations();
  // Malformed parts of the registry are passed over here and below, so a test may call this on a
  // registry it has damaged on purpose. A file that did not parse arrives as null and stops here.
  if (!registry.is_object()) return;
  for (const auto& [id, entry] : registry.items()) {
    if (!entry.is_object() || !entry.contains("versions") ||
        !entry["versions"].is_array()) {
      continue;
    }
    for (const Json& record : entry["versions"]) {
      if (record.is_object() && record.contains("version") &&
          record["version"].is_string()) {
        std::filesystem::create_directories(
            paths.plugins_dir + "/" + id + "/" + record["version"].get<std::string>());
      }
    }
  }
}

}  // namespace zelkon::testing
