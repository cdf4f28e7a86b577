// Checking a widget directory without installing it.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> validate(const std::string& path);

}  // namespace zelkon
