// Enabling an installed version of a widget.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/changes.h"
#include "store/paths.h"
#include "store/registry/registry.h"

namespace zelkon {

Result<Json> enable(const Paths& paths, const std::string& id,
                    const std::optional<std::string>& version,
                    Changes changes = Changes::APPLY);

// As enable, with installations.json already read into `installations`
// under the same store lock.
Result<Json> enable_in(const Paths& paths, Registry& installations,
                       const std::string& id,
                       const std::optional<std::string>& version,
                       Changes changes = Changes::APPLY);

}  // namespace zelkon
