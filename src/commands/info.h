// Describing one installed widget.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> info(const Paths& paths, const std::string& id);

}  // namespace zelkon
