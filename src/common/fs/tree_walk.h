// A depth-first walk of a directory tree in constant stack, with a bounded
// number of open descriptors and memory linear in the deepest path.
#pragma once

#include <string>
#include <vector>

#include "common/error.h"
#include "common/fs/fd.h"
#include "common/fs/listing.h"

namespace zelkon::fs {

class TreeVisitor {
 public:
  enum class Step { NEXT, DESCEND };

  virtual ~TreeVisitor() = default;
  // Puts a directory's entries in the order they are visited in.
  virtual void order(std::vector<DirEntry>& entries) {}
  // Sees `entry` of the directory open at `dir_fd`; `relative` is its path
  // from the root. DESCEND, for a directory, enters it (never through a
  // link) and visits its entries before the next one.
  virtual Result<Step> visit(int dir_fd, const DirEntry& entry,
                             const std::string& relative) = 0;
  // Called once the entries of a directory entered on DESCEND are done,
  // with its parent current again.
  virtual Status leave(int dir_fd, const DirEntry& entry,
                       const std::string& relative) {
    return {};
  }
  // The error of the walk itself (a directory that cannot be listed or
  // entered) at `relative`, as the caller wants it told.
  virtual Error walk_error(const std::string& relative, const Error& cause) {
    return cause;
  }
};

// Visits every entry below the directory open at `root`. Stops at the first
// error, of the walk or of the visitor, and returns it.
Status walk_tree(Fd root, TreeVisitor& visitor);

}  // namespace zelkon::fs
