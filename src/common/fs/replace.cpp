#include "common/fs/replace.h"

#include <fcntl.h>

#include <cerrno>

#include "common/error_kind.h"
#include "common/fs/path.h"
#include "common/fs/syscalls.h"

namespace zelkon::fs {

namespace {

// The target's extension replaced by "tmp": installations.json gives
// installations.tmp beside it.
std::string temporary_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot != std::string::npos && dot > name_start) {
    return path.substr(0, dot) + ".tmp";
  }
  return path + ".tmp";
}

// A new file at `tmp`. Whatever a killed run or anyone else left in its
// place is removed, never opened: a link there would be followed and its
// target overwritten.
Result<Fd> create_temporary(const std::string& tmp) {
  if (auto removed = remove_file(tmp); !removed && !is_os_error(removed.error(), ENOENT)) {
    return fail(removed.error());
  }
  return open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// Writes `text` to `tmp`, flushes it and renames it over `path`.
Status replace_through(const std::string& tmp, const std::string& path,
                       std::string_view text) {
  {
    auto fd = create_temporary(tmp);
    if (!fd) return fail(fd.error());
    if (auto w = write_to_file(fd->get(), text); !w) return w;
    // The content must be on disk before the new name points at it, or a
    // power loss could leave an empty file behind a reported success.
    if (auto s = sync(fd->get()); !s) return s;
  }
  return rename(tmp, path);
}

}  // namespace

Status replace_file(const std::string& path, std::string_view text) {
  const std::string tmp = temporary_path(path);
  if (auto replaced = replace_through(tmp, path, text); !replaced) {
    // The old file is intact; leave nothing half-written beside it.
    discard_file(tmp);
    return replaced;
  }
  // The new file is in place: callers take an error to mean the old one is
  // intact (install would take its version away again), so a directory
  // that cannot be flushed now is a durability worry, not a failed write.
  const std::string dir = parent_of(path);
  (void)sync_directory(dir.empty() ? "." : dir);
  return {};
}

}  // namespace zelkon::fs
