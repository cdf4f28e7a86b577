#include "store/trash.h"

#include "common/fs.h"

namespace zelkon {

namespace {

constexpr std::string_view TRASH_PREFIX = ".trash-";

std::string trash_parent(const Paths& paths) {
  const std::string root = data_root(paths);
  return root.empty() ? "." : root;
}

}  // namespace

Trash Trash::take(const Paths& paths, const std::string& path) {
  if (!fs::lstat(path)) return Trash("");
  auto directory = fs::make_unique_directory(trash_parent(paths), TRASH_PREFIX);
  if (directory) {
    if (fs::rename(path, fs::join(*directory, "tree"))) {
      return Trash(std::move(*directory));
    }
    (void)fs::remove_tree(*directory);
  }
  // Out of reach of one rename: deleted where it is, as before the trash.
  (void)fs::remove_tree(path);
  return Trash("");
}

Trash::Trash(Trash&& other) noexcept : directory_(std::move(other.directory_)) {
  other.directory_.clear();
}

Trash::~Trash() {
  if (!directory_.empty()) (void)fs::remove_tree(directory_);
}

void discard_tree(const Paths& paths, const std::string& path) {
  Trash taken = Trash::take(paths, path);
}

void remove_prefixed(const std::string& dir, std::string_view prefix) {
  auto entries = fs::list_directory(dir);
  if (!entries) return;
  for (const fs::DirEntry& entry : *entries) {
    if (entry.name.starts_with(prefix)) {
      (void)fs::remove_tree(fs::join(dir, entry.name));
    }
  }
}

void empty_trash(const Paths& paths) {
  remove_prefixed(trash_parent(paths), TRASH_PREFIX);
}

}  // namespace zelkon
