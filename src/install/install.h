// Installing one version of a widget from a directory or a .zip archive.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// Returns {"id", "sha256", "version"} of the installed version.
// REQUIRES: the caller holds the StoreLock (the dispatch takes it). Taking
// it here again would wait forever: flock locks of two opens of the data
// root conflict even within one process.
Result<Json> install(const Paths& paths, const std::string& source);

}  // namespace zelkon
