// Reading the installed versions of one widget from its directory.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

// An array of the manifests of every version directory in `widget_dir` that
// loads, in listing order. Entries that are not directories (links
// followed), such as stray files, and directories whose manifest fails, such
// as an install's staging directory or a damaged copy, are skipped without a
// word: one bad version must not hide the others. A widget directory that
// is gone by the time it is read, removed by a run that holds the store
// lock while this reader takes none, has no versions. Any other failure to
// list `widget_dir` is an error.
Result<Json> load_version_manifests(const std::string& widget_dir);

}  // namespace zelkon
