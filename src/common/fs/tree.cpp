#include "common/fs/tree.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs/fault.h"
#include "common/fs/listing.h"
#include "common/fs/path.h"
#include "common/fs/syscalls.h"
#include "common/text.h"

namespace zelkon::fs {

namespace {

std::string random_name_suffix() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  // getrandom cannot fail for so few bytes once the pool is ready; a short
  // read would only make the name less random, and mkdir still refuses a
  // taken one.
  (void)::getrandom(bytes, sizeof bytes, 0);
  std::string suffix;
  for (unsigned char b : bytes) suffix += alphabet[b % alphabet.size()];
  return suffix;
}

}  // namespace

Result<std::string> make_unique_directory(const std::string& parent,
                                          std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    if (auto f = fault_point("mkdir"); !f) return fail(f.error());
    std::string path = join(parent, cat(prefix, random_name_suffix()));
    if (::mkdir(path.c_str(), 0777) == 0) return path;
    if (errno != EEXIST || attempt == 100) return fail_os(errno);
  }
}

Status create_directories(const std::string& path) {
  if (is_directory(path)) return {};
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT) {
    const std::string parent = parent_of(path);
    if (parent != path) {
      if (auto made = create_directories(parent); !made) return made;
      if (::mkdir(path.c_str(), 0777) == 0) return {};
      err = errno;
    }
  }
  // Another process may have made it meanwhile.
  if (is_directory(path)) return {};
  return fail_os(err);
}

namespace {

// Empties the directory open at `dir_fd`; never follows a link.
Status remove_contents(int dir_fd) {
  auto entries = list_directory_at(dir_fd);
  if (!entries) return fail(entries.error());
  Status result;
  for (const DirEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (auto f = fault_point("unlink"); !f) return f;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) {
      if (errno != ENOENT) result = fail_os(errno);
      continue;
    }
    const int sub = ::openat(dir_fd, name.c_str(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      result = fail_os(errno);
      continue;
    }
    Fd sub_fd(sub);
    if (auto inner = remove_contents(sub_fd.get()); !inner) result = inner;
    if (::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
      result = fail_os(errno);
  }
  return result;
}

}  // namespace

Status remove_tree(const std::string& path) {
  auto top = lstat(path);
  if (!top) return fail(top.error());
  if (!S_ISDIR(top->st_mode)) return remove_file(path);
  auto fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return fail(fd.error());
  Status contents = remove_contents(fd->get());
  if (auto f = fault_point("rmdir"); !f) return f;
  if (::rmdir(path.c_str()) != 0) return fail_os(errno);
  return contents;
}

}  // namespace zelkon::fs
