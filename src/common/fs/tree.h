// Operations on whole paths and trees, built from the system-call wrappers.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace zelkon::fs {

// A new directory in `parent` named `prefix` and 6 random characters from
// A-Z, a-z, 0-9 (another name is drawn while one is taken); its path.
Result<std::string> make_unique_directory(const std::string& parent,
                                          std::string_view prefix);
// mkdir -p: an existing directory is accepted; a path or parent that exists
// as something else is the system's error.
Status create_directories(const std::string& path);
// Deletes `path` and everything below it without following any symbolic
// link: a link, at the top or inside, is removed as a link.
Status remove_tree(const std::string& path);

}  // namespace zelkon::fs
