/*
 * Hands a descriptor from owner to owner, -1 meaning none.
 */
#include "common/fs/fd.h"

#include <unistd.h>

namespace zelkon::fs {

Fd& Fd::operator=(Fd&& other) noexcept {
  // A self-move would otherwise close the descriptor it keeps.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace zelkon::fs
