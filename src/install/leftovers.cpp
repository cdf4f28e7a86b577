#include "install/leftovers.h"

#include <sys/stat.h>

#include <optional>

#include "common/fs.h"
#include "install/placement.h"
#include "install/temp_directory.h"
#include "install/version_record.h"
#include "store/owned_directory.h"
#include "store/trash.h"

namespace zelkon {

namespace {

// The version that a staging mark says its install was placing, when it is
// one directory name.
std::optional<std::string> placed_version(const Json& mark) {
  const auto it = mark.find("version");
  if (it == mark.end() || !it->is_string()) return std::nullopt;
  const std::string& version = it->get_ref<const std::string&>();
  if (version.empty() || version == "." || version == ".." ||
      version.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return version;
}

bool is_real_directory(const std::string& path) {
  auto st = fs::lstat(path);
  return st && S_ISDIR(st->st_mode);
}

}  // namespace

void remove_stale_scratch() {
  sweep_leftovers(system_temp_directory(), SCRATCH_PREFIX, SCRATCH_PURPOSE);
}

void clear_stale_installs(const Paths& paths, const std::string& widget_dir,
                          const std::string& id, const Json& registry) {
  if (!is_real_directory(widget_dir)) return;
  for (const Leftover& staging :
       find_leftovers(widget_dir, STAGING_PREFIX, STAGING_PURPOSE)) {
    // The mark and its note were flushed before the version was renamed
    // into place, and the registry flushed before the mark went: a version
    // that the mark names, the registry does not, and the note identifies
    // is one the killed run placed. A directory put there since by anyone
    // else is left alone, and the install then finds the version there.
    const auto version = placed_version(staging.mark);
    if (version && lacks_record(registry, id, *version)) {
      const std::string version_dir = fs::join(widget_dir, *version);
      if (placed_from(staging.path, version_dir)) {
        discard_tree(paths, version_dir);
        // Still there: the mark stays, the proof that it is ours.
        if (fs::lstat(version_dir)) continue;
      }
    }
    remove_leftover(staging);
  }
  empty_trash_in(paths, widget_dir);
}

}  // namespace zelkon
