// The enabled set in enabled.json: id -> version.
//
// Each call is one whole read-change-write cycle of the file, and each
// writes the file even when nothing changed, so it exists afterwards.
#pragma once

#include <string>

#include "common/error.h"
#include "store/paths.h"
#include "store/registry/registry.h"

namespace zelkon {

// enabled.json read and checked to be an object; a missing file and a null
// both count as nothing enabled. For a command that must know both
// registry files can be read before it changes either.
Result<Registry> read_enabled(const Paths& paths);

// Maps `id` to `version`, added or replaced.
Status set_enabled(const Paths& paths, const std::string& id,
                   const std::string& version);

// Drops `id`; an id that is not there is no error.
Status unset_enabled(const Paths& paths, const std::string& id);

// The checks of set_enabled and unset_enabled without the write: the file
// reads, and its top level is an object (or null, or missing).
Status check_enabled(const Paths& paths);

}  // namespace zelkon
