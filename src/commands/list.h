// The registry of installed widgets.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> list(const Paths& paths);

}  // namespace zelkon
