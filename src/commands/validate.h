// Checking a widget directory without installing it.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// The manifest of the widget directory `path`, checked; or, for a path that
// install takes for an archive, the archive checked as install checks it
// (limits, paths, links, its top) and its manifest. Writes nothing to the
// store.
Result<Json> validate(const std::string& path);

}  // namespace zelkon
