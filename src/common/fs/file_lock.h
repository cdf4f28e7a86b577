// Advisory locks on open files, through the file-system seam.
//
// flock locks belong to the open file description: two opens of one file
// conflict even within one process, and a lock goes when its last
// descriptor closes, including at the death of the process.
#pragma once

#include "common/error.h"

namespace zelkon::fs {

// Waits for an exclusive lock on the file open at `fd`. Passes a fault
// point: a lock the system refuses (ENOLCK) must stop a writer before it
// changes anything.
Status lock_exclusive(int fd);

// Waits for a shared lock on the file open at `fd`: held beside other
// shared locks, never beside an exclusive one.
Status lock_shared(int fd);

// Takes an exclusive lock on the file open at `fd` if no one holds one:
// true when taken, false when another open of the file holds it.
Result<bool> try_lock_exclusive(int fd);

}  // namespace zelkon::fs
