// A report on the store and the host shell.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

Result<Json> doctor(const Paths& paths);

}  // namespace zelkon
