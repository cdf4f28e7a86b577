#include "manifest/entry.h"

#include <sys/stat.h>

#include <cerrno>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/text.h"
#include "manifest/value_text.h"

namespace zelkon {

namespace {

bool has_parent_component(std::string_view entry) {
  size_t start = 0;
  for (;;) {
    const size_t slash = entry.find('/', start);
    if (entry.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

// What stands at the entry's path, when it is not a regular file.
std::string kind_fault(const struct stat& file) {
  if (S_ISLNK(file.st_mode)) return " is a symbolic link: name the file itself";
  if (S_ISDIR(file.st_mode)) return " is a directory: name a file in it";
  return " is not a regular file";
}

}  // namespace

std::string widget_file_fault(const std::string& widget_dir, std::string_view entry) {
  const std::string shown = cat("runtime.entry ", quoted_text(entry));
  // The shell runs the entry it finds here, so the widget must not be able
  // to point it at another widget or at the system. A NUL would cut the
  // path short of what the manifest says.
  if (entry.starts_with('/')) {
    return cat(shown, " is an absolute path: name a file inside the widget");
  }
  if (entry.find('\0') != std::string_view::npos) {
    return cat(shown, " has a NUL character");
  }
  if (has_parent_component(entry)) {
    return cat(shown, " goes up through \"..\": name a file inside the widget");
  }
  // Links on the way are followed, the last name is not: a regular file
  // there is neither a link nor a link's target.
  const auto file = fs::lstat(fs::join(widget_dir, entry));
  if (!file) {
    if (is_os_error(file.error(), ENOENT) || is_os_error(file.error(), ENOTDIR)) {
      return cat(shown, ": no such file in the widget");
    }
    return cat(shown, ": ", file.error().message);
  }
  if (!S_ISREG(file->st_mode)) return cat(shown, kind_fault(*file));
  return "";
}

}  // namespace zelkon
