#include "store/lock.h"

#include <fcntl.h>

#include <algorithm>
#include <utility>

#include "common/fs/file_lock.h"

namespace zelkon {

namespace {

struct OpenRoot {
  std::pair<dev_t, ino_t> identity;
  fs::Fd fd;
};

Result<OpenRoot> open_root(const std::string& path) {
  auto fd = fs::open(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  auto st = fs::fstat(fd->get());
  if (!st) return fail(st.error());
  return OpenRoot{{st->st_dev, st->st_ino}, std::move(*fd)};
}

}  // namespace

Result<StoreLock> StoreLock::acquire(const Paths& paths) {
  std::vector<OpenRoot> roots;
  for (const std::string& root : {data_root(paths), paths.config_dir}) {
    auto opened = open_root(root);
    if (!opened) return fail(opened.error());
    roots.push_back(std::move(*opened));
  }
  std::sort(roots.begin(), roots.end(),
            [](const OpenRoot& a, const OpenRoot& b) {
              return a.identity < b.identity;
            });
  std::vector<fs::Fd> held;
  for (OpenRoot& root : roots) {
    if (!held.empty() && root.identity == roots.front().identity) continue;
    if (auto locked = fs::lock_exclusive(root.fd.get()); !locked) {
      return fail(locked.error());
    }
    held.push_back(std::move(root.fd));
  }
  return StoreLock(std::move(held));
}

Result<StoreLock> StoreLock::share(const Paths& paths) {
  auto root = open_root(data_root(paths));
  if (!root) return fail(root.error());
  if (auto locked = fs::lock_shared(root->fd.get()); !locked) {
    return fail(locked.error());
  }
  std::vector<fs::Fd> held;
  held.push_back(std::move(root->fd));
  return StoreLock(std::move(held));
}

}  // namespace zelkon
