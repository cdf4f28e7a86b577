// Deleting one installed version of a widget, its directory and its record.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/changes.h"
#include "store/paths.h"

namespace zelkon {

// Removes `version` of `id`: every record of it in installations.json and
// its directory, as one change that a killed run leaves done or undone.
// The version enabled now is refused; an "active" that names it (a widget
// disabled at it) becomes null, so that "active" names a record or nothing.
// When it is the widget's only version, the widget goes as remove_widget
// takes it. Prints {"removed": id, "version": version}.
Result<Json> remove_version(const Paths& paths, const std::string& id,
                            const std::string& version,
                            Changes changes = Changes::APPLY);

}  // namespace zelkon
