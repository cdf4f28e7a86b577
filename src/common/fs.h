// The one seam through which zelkon touches the file system, in one
// include; its pieces live under common/fs/.
//
// Paths are byte strings, never normalised or resolved. Every call that can
// fail returns the system's error ("... (os error N)"), naming no path.
// Every call that creates, writes, syncs, renames or removes passes a fault
// point first, so tests can make the N-th such operation fail.
#pragma once

#include "common/fs/fault.h"
#include "common/fs/fd.h"
#include "common/fs/listing.h"
#include "common/fs/path.h"
#include "common/fs/replace.h"
#include "common/fs/syscalls.h"
#include "common/fs/tree.h"
