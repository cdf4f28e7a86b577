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
  std::string path;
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
  return OpenLock{path, {st->st_dev, st->st_ino}, std::move(*fd)};
}

// How often a lock whose file was deleted or replaced under its name is
// taken again before the writer gives up: each time means that someone
// removed the lock files of a running writer once more.
constexpr int LOCK_ATTEMPTS = 100;

// Whether the name of each lock still leads to the file locked: one
// deleted (by a user clearing a "stale" lock, a cleaner of /tmp) while a
// writer held it is a lock the next writer never sees, since it makes a
// new file of that name and locks that.
bool still_named(const std::vector<OpenLock>& locks) {
  for (const OpenLock& lock : locks) {
    auto named = fs::lstat(lock.path);
    if (!named || std::pair{named->st_dev, named->st_ino} != lock.identity) {
      return false;
    }
  }
  return true;
}

// Locks the lock files in the order of their identity, each once.
Result<std::vector<fs::Fd>> lock_all(std::vector<OpenLock>& locks,
                                     Status (*lock)(int)) {
  std::sort(locks.begin(), locks.end(),
            [](const OpenLock& a, const OpenLock& b) {
              return a.identity < b.identity;
            });
  std::vector<fs::Fd> held;
  for (OpenLock& open : locks) {
    if (!held.empty() && open.identity == locks.front().identity) continue;
    if (auto locked = lock(open.fd.get()); !locked) return fail(locked.error());
    held.push_back(std::move(open.fd));
  }
  return held;
}

// Opens the lock files of `roots` and locks them with `lock`, again and
// again while a name no longer leads to the file locked through it.
Result<std::vector<fs::Fd>> take(const std::vector<std::string>& roots,
                                 Status (*lock)(int)) {
  for (int attempt = 1;; ++attempt) {
    std::vector<OpenLock> locks;
    for (const std::string& root : roots) {
      auto opened = open_lock(root);
      if (!opened) return fail(opened.error());
      locks.push_back(std::move(*opened));
    }
    auto held = lock_all(locks, lock);
    if (!held) return fail(held.error());
    if (still_named(locks)) return held;
    if (attempt == LOCK_ATTEMPTS) {
      return fail(cat("the store lock ", printable(locks.front().path),
                      " keeps being deleted while it is held; stop what "
                      "deletes it and run the command again"));
    }
  }
}

}  // namespace

Result<StoreLock> StoreLock::acquire(const Paths& paths) {
  auto held = take({data_root(paths), paths.config_dir}, fs::lock_exclusive);
  if (!held) return fail(held.error());
  return StoreLock(std::move(*held));
}

Result<StoreLock> StoreLock::share(const Paths& paths) {
  // The data root's lock file is the one every writer holds.
  auto held = take({data_root(paths)}, fs::lock_shared);
  if (!held) return fail(held.error());
  return StoreLock(std::move(*held));
}

}  // namespace zelkon
