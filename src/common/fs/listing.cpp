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
unsigned char listed_type(const dirent64& entry) {
#ifdef ZELKON_FAULT_INJECTION
  if (std::getenv("ZELKON_LIST_UNKNOWN")) return DT_UNKNOWN;
#endif
  return entry.d_type;
}

// The entries from the descriptor's offset on, read straight from the
// kernel: a directory stream would cost a duplicate of the descriptor and
// four more calls per directory, and search lists one per widget.
Result<std::vector<DirEntry>> read_entries(int dir_fd) {
  alignas(dirent64) char buffer[32768];
  std::vector<DirEntry> entries;
  for (;;) {
    const ssize_t size = ::getdents64(dir_fd, buffer, sizeof buffer);
    if (size < 0) {
      if (errno == EINTR) continue;
      return fail_os(errno);
    }
    if (size == 0) return entries;
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        entries.push_back({std::string(name), listed_type(*entry)});
      }
      at += entry->d_reclen;
    }
  }
}

}  // namespace

Result<std::vector<DirEntry>> list_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return read_entries(fd->get());
}

Result<std::vector<DirEntry>> list_directory_at(int dir_fd) {
  // From the start, so that a listed-before descriptor still yields every
  // entry.
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) return fail_os(errno);
  return read_entries(dir_fd);
}

bool is_directory_entry(const std::string& dir, const DirEntry& entry) {
  if (entry.type == DT_DIR) return true;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  return is_directory(join(dir, entry.name));
}

}  // namespace zelkon::fs
