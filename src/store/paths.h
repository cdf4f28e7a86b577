// Where the store lives, resolved once per run.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"

namespace zelkon {

struct Paths {
  std::string plugins_dir;         // data root/plugins
  std::string installations_path;  // data root/installations.json
  std::string config_dir;          // the config root
  std::string enabled_path;        // config root/enabled.json
};

// From `--root` when given, else from XDG_DATA_HOME, XDG_CONFIG_HOME and
// HOME. Touches no file and cannot fail.
Paths resolve_paths(const std::optional<std::string>& root);

// The data root: the parent of the plugins directory.
std::string data_root(const Paths& paths);

// Creates the plugins directory, then the config root, each with missing
// parents. The first failure stops it, with a message naming the directory.
Status create_store_directories(const Paths& paths);

}  // namespace zelkon
