#include "store/trash.h"

#include <cerrno>

#include "common/error_kind.h"
#include "common/fs.h"

namespace zelkon {

namespace {

constexpr std::string_view TRASH_PREFIX = ".trash-";
constexpr std::string_view TRASH_PURPOSE = "trash";

std::string or_here(std::string dir) { return dir.empty() ? "." : dir; }

bool on_same_filesystem(const std::string& a, const std::string& b) {
  auto sa = fs::stat(a);
  auto sb = fs::stat(b);
  return sa && sb && sa->st_dev == sb->st_dev;
}

std::string trash_parent(const Paths& paths, const std::string& path) {
  const std::string root = or_here(data_root(paths));
  const std::string parent = or_here(fs::parent_of(path));
  return on_same_filesystem(root, parent) ? root : parent;
}

std::string tree_in(const OwnedDirectory& directory) {
  return fs::join(directory.path(), "tree");
}

}  // namespace

Result<Trash> Trash::take(const Paths& paths, const std::string& path) {
  if (!fs::lstat(path)) return Trash(std::nullopt, path);
  auto directory = OwnedDirectory::create(trash_parent(paths, path),
                                          TRASH_PREFIX, TRASH_PURPOSE);
  if (!directory) return fail(directory.error());
  auto moved = fs::rename(path, tree_in(*directory));
  if (moved) return Trash(std::move(*directory), path);
  if (!is_os_error(moved.error(), EXDEV) &&
      !is_os_error(moved.error(), EBUSY)) {
    return fail(moved.error());
  }
  // A mount point, out of reach of any rename: deleted where it is.
  (void)fs::remove_tree(path);
  return Trash(std::nullopt, path);
}

Status Trash::put_back() {
  if (!directory_) return {};
  return fs::rename(tree_in(*directory_), origin_);
}

void discard_tree(const Paths& paths, const std::string& path) {
  auto taken = Trash::take(paths, path);
  // Without a trash (a full disk, say), deleted where it is: the caller
  // is undoing its own change and must not leave it behind.
  if (!taken) (void)fs::remove_tree(path);
}

void empty_trash(const Paths& paths) {
  const std::string root = or_here(data_root(paths));
  empty_trash_in(root);
  if (!on_same_filesystem(root, paths.plugins_dir)) {
    empty_trash_in(paths.plugins_dir);
  }
}

void empty_trash_in(const std::string& dir) {
  sweep_leftovers(dir, TRASH_PREFIX, TRASH_PURPOSE);
}

}  // namespace zelkon
