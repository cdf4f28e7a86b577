// The fault hook: every call of the seam that creates, writes, syncs,
// renames or removes passes it first, so tests can make the N-th such
// operation fail, or kill the run just before it.
#pragma once

#include "common/error.h"

namespace zelkon::fs {

// Fails with the injected error when a test asked `op` (the N-th mutating
// operation of the run) to fail; otherwise succeeds. Counts every call.
Status fault_point(const char* op);

}  // namespace zelkon::fs
