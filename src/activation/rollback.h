// Going back to the most recently installed other version.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/changes.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> rollback(const Paths& paths, const std::string& id,
                      Changes changes = Changes::APPLY);

}  // namespace zelkon
