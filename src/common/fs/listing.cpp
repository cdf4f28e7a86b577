#include "common/fs/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/fs/path.h"
#include "common/fs/syscalls.h"

namespace zelkon::fs {

namespace {

// The type the listing reports. Some file systems report none (DT_UNKNOWN)
// for every entry; test builds can be told to answer so everywhere, with
// ZELKON_LIST_UNKNOWN set, so the fallbacks that then decide run in tests.
unsigned char listed_type(const dirent& entry) {
#ifdef ZELKON_FAULT_INJECTION
  if (std::getenv("ZELKON_LIST_UNKNOWN")) return DT_UNKNOWN;
#endif
  return entry.d_type;
}

}  // namespace

Result<std::vector<DirEntry>> list_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return list_directory_at(fd->get());
}

Result<std::vector<DirEntry>> list_directory_at(int dir_fd) {
  // The stream owns a duplicate, which shares the caller's offset: rewind so
  // that a listed-before descriptor still yields every entry.
  const int list_fd = ::dup(dir_fd);
  if (list_fd < 0) return fail_os(errno);
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    const int err = errno;
    ::close(list_fd);
    return fail_os(err);
  }
  ::rewinddir(dir);
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      entries.push_back({std::string(name), listed_type(*e)});
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return fail_os(err);
  return entries;
}

bool is_directory_entry(const std::string& dir, const DirEntry& entry) {
  if (entry.type == DT_DIR) return true;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  return is_directory(join(dir, entry.name));
}

}  // namespace zelkon::fs
