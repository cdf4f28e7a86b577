// The scratch directory of one install, under the system temporary
// directory.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "store/owned_directory.h"

namespace zelkon {

inline constexpr std::string_view SCRATCH_PREFIX = "zelkon-";
inline constexpr std::string_view SCRATCH_PURPOSE = "scratch";

// TMPDIR when it is set and not empty, else /tmp.
std::string system_temp_directory();

// A new marked directory under the system temporary directory, removed
// with everything in it when it ends. A failure names the temporary
// directory, which the user may have set wrongly.
Result<OwnedDirectory> create_scratch_directory();

}  // namespace zelkon
