#include "store/lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "common/printable.h"
#include "common/fs/file_lock.h"
#include "common/text.h"

namespace zelkon {

namespace {

struct OpenLock {
  std::pair<dev_t, ino_t> identity;
  fs::Fd fd;
};

// The lock file of `root`, made when missing. Only a regular file of this
// user that no one else may open is taken: a lock that another user can
// open is a lock that another user can hold, and every writer would wait
// for him.
Result<OpenLock> open_lock(const std::string& root) {
  const std::string path = fs::join(root, std::string(LOCK_FILE_NAME));
  // O_NONBLOCK: a FIFO in the lock's place must not hang the open.
  auto fd = fs::open(path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (!fd) return fail(fd.error().wrap(cat("cannot open the store lock ",
                                           printable(path))));
  auto st = fs::fstat(fd->get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode) || st->st_uid != ::geteuid() ||
      (st->st_mode & 077) != 0) {
    return fail(cat("the store lock ", printable(path),
                    " is not a file that only this user can open"));
  }
  return OpenLock{{st->st_dev, st->st_ino}, std::move(*fd)};
}

}  // namespace

Result<StoreLock> StoreLock::acquire(const Paths& paths) {
  std::vector<OpenLock> locks;
  for (const std::string& root : {data_root(paths), paths.config_dir}) {
    auto opened = open_lock(root);
    if (!opened) return fail(opened.error());
    locks.push_back(std::move(*opened));
  }
  std::sort(locks.begin(), locks.end(),
            [](const OpenLock& a, const OpenLock& b) {
              return a.identity < b.identity;
            });
  std::vector<fs::Fd> held;
  for (OpenLock& lock : locks) {
    if (!held.empty() && lock.identity == locks.front().identity) continue;
    if (auto locked = fs::lock_exclusive(lock.fd.get()); !locked) {
      return fail(locked.error());
    }
    held.push_back(std::move(lock.fd));
  }
  return StoreLock(std::move(held));
}

Result<StoreLock> StoreLock::share(const Paths& paths) {
  // The data root's lock file is the one every writer holds.
  auto lock = open_lock(data_root(paths));
  if (!lock) return fail(lock.error());
  if (auto locked = fs::lock_shared(lock->fd.get()); !locked) {
    return fail(locked.error());
  }
  std::vector<fs::Fd> held;
  held.push_back(std::move(lock->fd));
  return StoreLock(std::move(held));
}

}  // namespace zelkon
