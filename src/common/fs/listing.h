// Directory listings.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"

namespace zelkon::fs {

struct DirEntry {
  std::string name;
  unsigned char type;  // DT_* as the listing reports it; DT_UNKNOWN possible
};
// The entries of a directory, without "." and "..", in listing order.
Result<std::vector<DirEntry>> list_directory(const std::string& path);
Result<std::vector<DirEntry>> list_directory_at(int dir_fd);
// Whether `entry` of the directory `dir` is a directory, links followed.
// Asks the system only when the listing's type does not settle it, which
// saves a call per entry when walking large trees.
bool is_directory_entry(const std::string& dir, const DirEntry& entry);

}  // namespace zelkon::fs
