// What the tree walks of copy_tree and digest share.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "common/fs.h"

namespace zelkon {

// The entry's file type (S_IFMT bits) as lstat reports it: the listing's
// type when it gives one, else an lstat of the entry, which never follows a
// link.
Result<mode_t> entry_type(int dir_fd, const fs::DirEntry& entry);

// The entries sorted by name as raw unsigned bytes. Visiting a tree this
// way, each directory before its contents, yields relative paths in
// component-wise byte order: a/b before a-b before a.txt.
void sort_by_name(std::vector<fs::DirEntry>& entries);

// `root` joined with `relative`, or `root` itself for the empty relative
// path of the root entry.
std::string entry_path(const std::string& root, const std::string& relative);

}  // namespace zelkon
