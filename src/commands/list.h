// The registry of installed widgets.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// The registry as the entry prints it: compact, or pretty when `pretty`, and
// a line feed. A registry in its own text form is printed without being
// parsed.
Result<FileBytes> list_text(const Paths& paths, bool pretty);

}  // namespace zelkon
