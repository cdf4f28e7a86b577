// Enabling an installed version of a widget.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> enable(const Paths& paths, const std::string& id,
                    const std::optional<std::string>& version);

}  // namespace zelkon
