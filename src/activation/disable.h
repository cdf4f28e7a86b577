// Withdrawing a widget from the enabled set.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/changes.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> disable(const Paths& paths, const std::string& id,
                     Changes changes = Changes::APPLY);

}  // namespace zelkon
