// An archive checked as install would check it, without installing it.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

// Whether install takes `path` for an archive: the text after the last "."
// of its final component is "zip" (a name whose only "." is its first
// character, ".zip", has none).
bool has_zip_extension(std::string_view path);

// Extracts the archive `path` under install's limits into a scratch
// directory below the system temporary directory, checks its top and its
// manifest as install does, and returns the manifest. The scratch goes
// when it returns; the store is not touched.
Result<Json> manifest_of_archive(const std::string& path);

}  // namespace zelkon
