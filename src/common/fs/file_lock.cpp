/*
 * Takes flock locks, starting the call again whenever a signal interrupts it.
 */
#include "common/fs/file_lock.h"

#include <sys/file.h>

#include <cerrno>

#include "common/fs.h"

namespace zelkon::fs {

Status lock_exclusive(int fd) {
  if (auto f = fault_point("flock"); !f) return f;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  return {};
}

Status lock_shared(int fd) {
  while (::flock(fd, LOCK_SH) != 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  return {};
}

Result<bool> try_lock_exclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Tested before the error return: a lock held through another open is an answer, not a
    // failure.
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return fail_os(errno);
  }
  return true;
}

}  // namespace zelkon::fs
