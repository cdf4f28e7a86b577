#include "manifest/entry.h"

#include <sys/stat.h>

#include "common/fs.h"

namespace zelkon {

namespace {

// An entry that could name something outside the widget directory. The
// shell runs the entry it finds here, so the widget must not be able to
// point it at another widget or at the system. A NUL would cut the path
// short of what the manifest says.
bool may_leave_widget(std::string_view entry) {
  if (entry.starts_with('/') || entry.find('\0') != std::string_view::npos) {
    return true;
  }
  size_t start = 0;
  for (;;) {
    const size_t slash = entry.find('/', start);
    if (entry.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

}  // namespace

bool is_widget_file(const std::string& widget_dir, std::string_view entry) {
  if (may_leave_widget(entry)) return false;
  // Links on the way are followed, the last name is not: a regular file
  // there is neither a link nor a link's target.
  const auto file = fs::lstat(fs::join(widget_dir, entry));
  return file && S_ISREG(file->st_mode);
}

}  // namespace zelkon
