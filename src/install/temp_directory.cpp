#include "install/temp_directory.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

namespace zelkon {

Result<TempDirectory> TempDirectory::create(const std::string& parent,
                                            std::string_view prefix) {
  auto path = fs::make_unique_directory(parent, prefix);
  if (!path) return fail(path.error());
  return TempDirectory(std::move(*path));
}

namespace {

// An exclusive flock on the directory open at `fd`, waiting for it.
Status lock_directory(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return fail_os(errno);
  }
  return {};
}

// The lock on the directory just made at `path`. A sweeper may have taken
// that directory for a leftover in the moment before the lock was ours and
// removed it: then `path` no longer names what the lock is held on.
Result<fs::Fd> lock_new_directory(const std::string& path) {
  auto fd = fs::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return fail(fd.error());
  if (auto locked = lock_directory(fd->get()); !locked) {
    return fail(locked.error());
  }
  auto held = fs::fstat(fd->get());
  auto named = fs::lstat(path);
  if (!held) return fail(held.error());
  if (!named) return fail(named.error());
  if (held->st_dev != named->st_dev || held->st_ino != named->st_ino) {
    return fail_os(ENOENT);
  }
  return fd;
}

}  // namespace

Result<TempDirectory> TempDirectory::create_locked(const std::string& parent,
                                                   std::string_view prefix) {
  // Losing the race to a sweeper twice in a row takes a sweep per attempt;
  // a few attempts are plenty.
  for (int attempt = 1;; ++attempt) {
    auto path = fs::make_unique_directory(parent, prefix);
    if (!path) return fail(path.error());
    auto lock = lock_new_directory(*path);
    if (lock) return TempDirectory(std::move(*path), std::move(*lock));
    if (attempt == 3) return fail(lock.error());
  }
}

TempDirectory::TempDirectory(TempDirectory&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)) {
  other.path_.clear();
}

TempDirectory::~TempDirectory() {
  if (!path_.empty()) (void)fs::remove_tree(path_);
}

std::string system_temp_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace zelkon
