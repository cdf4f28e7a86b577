#include "store/widget_dir.h"

#include "common/fs.h"

namespace zelkon {

std::optional<std::string> widget_directory(const Paths& paths,
                                            const std::string& id) {
  if (id.empty() || id == "." || id == ".." ||
      id.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return fs::join(paths.plugins_dir, id);
}

}  // namespace zelkon
