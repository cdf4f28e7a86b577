// The chain of open directories from a walk's root down to where it is.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "common/fs/fd.h"

namespace zelkon::fs {

// Holds at most HELD_DIRECTORIES descriptors however deep the walk goes: a
// directory whose descriptor was let go is reopened as ".." of its child on
// the way back up, and must then be the very directory (device and inode)
// it was, so a tree moved meanwhile fails the walk instead of steering it
// somewhere else.
class DirectoryStack {
 public:
  static constexpr size_t HELD_DIRECTORIES = 8;

  // `root` is an open directory; it becomes the current one.
  static Result<DirectoryStack> start(Fd root);

  // The current directory's descriptor.
  int current() const { return levels_.back().fd.get(); }
  // 0 at the root.
  size_t depth() const { return levels_.size() - 1; }

  // Makes `name` in the current directory current, never through a link.
  Status enter(const std::string& name);
  // Makes `child`, a directory opened in the current one, current.
  Status enter(Fd child);
  // Makes the parent of the current directory current again.
  // REQUIRES: depth() > 0.
  Status leave();

 private:
  struct Level {
    Fd fd;  // closed for all but the deepest HELD_DIRECTORIES levels
    dev_t device;
    ino_t inode;
  };
  explicit DirectoryStack(std::vector<Level> levels)
      : levels_(std::move(levels)) {}

  std::vector<Level> levels_;
};

}  // namespace zelkon::fs
