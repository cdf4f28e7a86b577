// Deleting a widget with all its versions.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> remove_widget(const Paths& paths, const std::string& id);

}  // namespace zelkon
