/*
 * Computes the store's locations as plain strings from the given root or the environment, and
 * creates the directories in a separate step that needs the resolved paths first.
 */
#include "store/paths.h"

#include <cstdlib>

#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "store/blocked_path.h"

namespace zelkon {

namespace {

// A variable that counts: present with a non-empty value.
std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copied, since a later change to the environment may overwrite what getenv points at.
  return std::string(value);
}

// HOME counts whenever present, even when empty; "." stands in without it.
std::string home() {
  const char* value = std::getenv("HOME");
  return value ? std::string(value) : std::string(".");
}

// $XDG_VAR/zelkon, else HOME/fallback/zelkon.
std::string xdg_root(const char* variable, const char* fallback) {
  // With "/d" in the variable this gives "/d/zelkon"; with it unset or empty, HOME "/h" and
  // fallback ".config", "/h/.config/zelkon".
  if (auto base = non_empty_env(variable)) return fs::join(*base, "zelkon");
  return fs::join(fs::join(home(), fallback), "zelkon");
}

}  // namespace

Paths resolve_paths(const std::optional<std::string>& root) {
  std::string data, config;
  // Presence decides, not content: an empty root still overrides the environment.
  if (root) {
    data = *root;
    config = fs::join(*root, "config");
  } else {
    data = xdg_root("XDG_DATA_HOME", ".local/share");
    config = xdg_root("XDG_CONFIG_HOME", ".config");
  }
  return Paths{
      .plugins_dir = fs::join(data, "plugins"),
      .installations_path = fs::join(data, "installations.json"),
      .config_dir = config,
      .enabled_path = fs::join(config, "enabled.json"),
  };
}

std::string data_root(const Paths& paths) {
  // Relies on resolve_paths putting plugins_dir directly under the data root; nesting it deeper
  // would change this result.
  return fs::parent_of(paths.plugins_dir);
}

Status create_store_directories(const Paths& paths) {
  // Making plugins_dir also makes the data root that holds installations.json. If config_dir then
  // fails, plugins_dir stays.
  for (const std::string& dir : {paths.plugins_dir, paths.config_dir}) {
    if (auto made = fs::create_directories(dir); !made) {
      return fail(with_what_blocks(made.error(), dir)
                      .wrap(cat("cannot create the store directory ", printable(dir))));
    }
  }
  return {};
}

}  // namespace zelkon
