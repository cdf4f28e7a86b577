// A store in a temporary directory, and the widget trees and registry files
// that tests put into it.
#pragma once

#include <string>
#include <vector>

#include "common/json.h"
#include "store/paths.h"
#include "support/temp_dir.h"

namespace zelkon::testing {

// A store below a temporary directory, with the directories the entry
// creates at start.
struct TestStore {
  TestStore();

  TempDir dir;
  Paths paths;

  std::string installations_text() const;
  std::string enabled_text() const;
  // The registry files parsed; a missing file fails the test.
  Json installations() const;
  Json enabled() const;
  // plugins/ID/VERSION holding a widget that passes every check, with "id"
  // and "version" set; `overrides` members replace or extend the manifest.
  std::string add_version(const std::string& id, const std::string& version,
                          const Json& overrides = Json::object()) const;
  // An empty plugins/ID/VERSION for every version installations.json
  // records, for tests of the registry alone: enable refuses a recorded
  // version whose directory is missing.
  void make_version_dirs() const;
};

// A widget entry as install leaves it: one record per version, oldest first.
Json widget_entry(const std::vector<std::string>& versions,
                  const Json& active = nullptr);

}  // namespace zelkon::testing
