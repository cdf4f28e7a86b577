// Where under the destination an entry may be written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zelkon {

// The components of the entry name `name` as a relative path ("/" separates
// them; a backslash is an ordinary character), without the harmless empty
// and "." ones. An absolute name, a ".." component or a NUL byte (which the
// system would take as the end of the name) fails with "archive contains an
// unsafe path".
Result<std::vector<std::string>> entry_path(std::string_view name);

}  // namespace zelkon
