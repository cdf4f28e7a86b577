// The store lock: serializes the commands that write the store.
#pragma once

#include "common/error.h"
#include "common/fs.h"
#include "store/paths.h"

namespace zelkon {

// An exclusive flock on the data root directory, held until destruction.
// Every writing command (install, enable, disable, rollback, remove) holds it
// for its whole run; readers take none, since every registry file is replaced
// whole and a version directory appears by one rename.
class StoreLock {
 public:
  // Blocks until the lock is free.
  static Result<StoreLock> acquire(const Paths& paths);

 private:
  explicit StoreLock(fs::Fd fd) : fd_(std::move(fd)) {}
  fs::Fd fd_;
};

}  // namespace zelkon
