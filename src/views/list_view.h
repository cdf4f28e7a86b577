// The view of `list` for a person: one row per widget.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "store/paths.h"

namespace zelkon::views {

// A table of the installed widgets, by id: the version enabled now (a
// dash when none), and the installed versions, most recently installed
// first. Reads the two registry files and nothing else; files in the
// registry's own text form are read line by line, without building their
// documents, which keeps a store of thousands of widgets quick to list.
// Nothing when installations.json is not an object: then the document is
// shown as it is.
Result<std::optional<std::string>> list_view(const Paths& paths);

}  // namespace zelkon::views
