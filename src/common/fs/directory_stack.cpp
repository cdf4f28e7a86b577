/*
 * Walks up and down a directory tree on a bounded number of descriptors. Entering a level records
 * its device and inode, and leaving checks a reopened parent against them before making it
 * current.
 */
#include "common/fs/directory_stack.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/fs/syscalls.h"

namespace zelkon::fs {

Result<DirectoryStack> DirectoryStack::start(Fd root) {
  auto st = fstat(root.get());
  if (!st) return fail(st.error());
  std::vector<Level> levels;
  levels.push_back({std::move(root), st->st_dev, st->st_ino});
  return DirectoryStack(std::move(levels));
}

Status DirectoryStack::enter(const std::string& name) {
  auto child = open_directory_at(current(), name);
  if (!child) return fail(child.error());
  return enter(std::move(*child));
}

Status DirectoryStack::enter(Fd child) {
  auto st = fstat(child.get());
  if (!st) return fail(st.error());
  levels_.push_back({std::move(child), st->st_dev, st->st_ino});
  if (levels_.size() > HELD_DIRECTORIES) {
    // With nine levels this is index 0, the root; each deeper push closes the next one down.
    levels_[levels_.size() - 1 - HELD_DIRECTORIES].fd = Fd();
  }
  return {};
}

Status DirectoryStack::leave() {
  Level& parent = levels_[levels_.size() - 2];
  if (parent.fd.get() < 0) {
    auto reopened = open_at(current(), "..", O_RDONLY | O_DIRECTORY);
    if (!reopened) return fail(reopened.error());
    auto st = fstat(reopened->get());
    if (!st) return fail(st.error());
    if (st->st_dev != parent.device || st->st_ino != parent.inode) {
      return fail("a directory was moved while the tree was walked");
    }
    parent.fd = std::move(*reopened);
  }
  // Popped last, since reopening goes through the child's descriptor and a failure above must
  // leave the child current.
  levels_.pop_back();
  return {};
}

}  // namespace zelkon::fs
