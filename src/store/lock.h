// The store lock: serializes the commands that write the store.
#pragma once

#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "store/paths.h"

namespace zelkon {

// The file in the data root and in the config root whose flock is the lock.
inline constexpr std::string_view LOCK_FILE_NAME = "zelkon.lock";

// Exclusive flocks on the lock files of the data root and of the config
// root, held until destruction. The lock files are made 0600 and refused
// unless they are regular files of this user that no one else may open: a
// flock needs nothing but an open descriptor, so a lock on anything another
// user can open (the roots themselves, made 0755) would let him stop every
// writer for as long as he liked. Every writing command (install, enable, disable, rollback,
// remove) holds it for its whole run; readers take none, since every
// registry file is replaced whole and a version directory appears by one
// rename.
//
// A lock is held only while its name still leads to the file locked: a
// writer that waited on a lock file deleted meanwhile (by a user clearing a
// "stale" lock, say) takes the lock again on the file that now bears the
// name, where the next writer waits for it.
//
// The lock keeps this user's runs from each other; another user can neither
// take it nor write the store, whose directories he may only read.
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
