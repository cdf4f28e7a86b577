// Copying a widget tree that must hold no symbolic link.
#pragma once

#include <string>

#include "common/error.h"

namespace zelkon {

// Copies the tree at `source` into `destination` (created with missing
// parents). Refuses any symbolic link, the root included, and any special
// file. Files keep their permission bits; directories get default modes.
Status copy_tree(const std::string& source, const std::string& destination);

}  // namespace zelkon
