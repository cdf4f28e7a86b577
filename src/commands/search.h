// Finding installed versions by id, name or description.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> search(const Paths& paths, const std::string& query);

}  // namespace zelkon
