// Where a widget's versions live, for an id coming from the command line.
#pragma once

#include <optional>
#include <string>

#include "store/paths.h"

namespace zelkon {

// Whether `name` is exactly one path component: not empty, ".", ".." and
// without a "/".
bool is_one_component(const std::string& name);

// plugins/ID, or nothing when `id` is not exactly one path component (empty,
// ".", ".." or holding a "/"): such an id would name the plugins directory
// itself or a place outside it, and commands must neither read nor delete
// there.
std::optional<std::string> widget_directory(const Paths& paths,
                                            const std::string& id);

// plugins/ID/VERSION, or nothing when `id` or `version` is not exactly one
// path component, for a version named by a registry record.
std::optional<std::string> version_directory(const Paths& paths,
                                             const std::string& id,
                                             const std::string& version);

}  // namespace zelkon
