/*
 * Turns names from outside into widget and version paths, letting each name through
 * is_one_component before it is joined, so that a result lies directly below its parent directory.
 */
#include "store/widget_dir.h"

#include "common/fs.h"

namespace zelkon {

bool is_one_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos;
}

std::optional<std::string> widget_directory(const Paths& paths,
                                            const std::string& id) {
  if (!is_one_component(id)) return std::nullopt;
  return fs::join(paths.plugins_dir, id);
}

std::optional<std::string> version_directory(const Paths& paths,
                                             const std::string& id,
                                             const std::string& version) {
  // Checking `id` through widget_directory makes both lookups refuse the same ids.
  auto widget = widget_directory(paths, id);
  if (!widget || !is_one_component(version)) return std::nullopt;
  return fs::join(*widget, version);
}

}  // namespace zelkon
