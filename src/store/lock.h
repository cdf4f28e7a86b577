// The store lock: serializes the commands that write the store.
#pragma once

#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "store/paths.h"

namespace zelkon {

// Exclusive flocks on the data root and on the config root, held until
// destruction. Every writing command (install, enable, disable, rollback,
// remove) holds it for its whole run; readers take none, since every
// registry file is replaced whole and a version directory appears by one
// rename.
//
// Both roots are locked because two stores may share one of them (only
// XDG_DATA_HOME differs, say): a writer changes files under both, and no two
// writers may share a temporary file in either. The roots are locked in the
// order of their identity on disk, so two writers whose roots cross each
// other cannot wait for each other forever; a root that is both is locked
// once, since a second open of it would wait for the first.
class StoreLock {
 public:
  // Blocks until both locks are free.
  static Result<StoreLock> acquire(const Paths& paths);

  // A shared flock on the data root, for a reader that must see the store
  // between two writers: every writer locks the data root, so none runs
  // while this is held, and readers holding it do not exclude each other.
  // Blocks while a writer runs.
  static Result<StoreLock> share(const Paths& paths);

 private:
  explicit StoreLock(std::vector<fs::Fd> fds) : fds_(std::move(fds)) {}
  std::vector<fs::Fd> fds_;
};

}  // namespace zelkon
