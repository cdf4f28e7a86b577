#include "store/lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace zelkon {

Result<StoreLock> StoreLock::acquire(const Paths& paths) {
  std::string root = data_root(paths);
  if (root.empty()) root = ".";
  auto fd = fs::open(root, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  while (::flock(fd->get(), LOCK_EX) != 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  return StoreLock(std::move(*fd));
}

}  // namespace zelkon
