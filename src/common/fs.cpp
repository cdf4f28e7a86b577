#include "common/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zelkon::fs {

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

int Fd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string join(std::string_view base, std::string_view component) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

std::string parent_of(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  const size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return "/";
  return std::string(parent);
}

Status fault_point(const char* op) {
#ifdef ZELKON_FAULT_INJECTION
  // ZELKON_FAIL_AT=N makes the N-th mutating operation of this process fail
  // with ZELKON_FAIL_ERRNO (default EIO). Test builds only.
  static const long fail_at = [] {
    const char* v = std::getenv("ZELKON_FAIL_AT");
    return v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  static long count = 0;
  if (fail_at > 0 && ++count == fail_at) {
    const char* e = std::getenv("ZELKON_FAIL_ERRNO");
    return fail_os(e ? static_cast<int>(std::strtol(e, nullptr, 10)) : EIO);
  }
#endif
  (void)op;
  return {};
}

namespace {

bool is_write_open(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

}  // namespace

Result<Fd> open(const std::string& path, int flags, mode_t mode) {
  if (is_write_open(flags)) {
    if (auto f = fault_point("open"); !f) return fail(f.error());
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_os(errno);
  return Fd(fd);
}

Result<Fd> open_at(int dir_fd, const std::string& name, int flags,
                   mode_t mode) {
  if (is_write_open(flags)) {
    if (auto f = fault_point("open"); !f) return fail(f.error());
  }
  const int fd = ::openat(dir_fd, name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_os(errno);
  return Fd(fd);
}

Result<size_t> read_some(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail_os(errno);
  }
}

Result<size_t> read_at(int fd, std::span<char> buffer, uint64_t offset) {
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os(errno);
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

Status write_all(int fd, std::string_view data) {
  if (auto f = fault_point("write"); !f) return f;
  return write_fully(fd, data);
}

Status write_fully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_os(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Status sync(int fd) {
  if (auto f = fault_point("fsync"); !f) return f;
  if (::fsync(fd) != 0) return fail_os(errno);
  return {};
}

Status sync_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return sync(fd->get());
}

Status rename(const std::string& from, const std::string& to) {
  if (auto f = fault_point("rename"); !f) return f;
  if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
  return {};
}

Status make_directory(const std::string& path, mode_t mode) {
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdir(path.c_str(), mode) != 0) return fail_os(errno);
  return {};
}

Status make_directory_at(int dir_fd, const std::string& name, mode_t mode) {
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdirat(dir_fd, name.c_str(), mode) != 0) return fail_os(errno);
  return {};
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

Status remove_file(const std::string& path) {
  if (auto f = fault_point("unlink"); !f) return f;
  if (::unlink(path.c_str()) != 0) return fail_os(errno);
  return {};
}

namespace {

// Empties the directory open at `dir_fd`; never follows a link.
Status remove_contents(int dir_fd) {
  const int list_fd = ::dup(dir_fd);
  if (list_fd < 0) return fail_os(errno);
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    const int err = errno;
    ::close(list_fd);
    return fail_os(err);
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  Status result;
  for (const std::string& name : names) {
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

Result<struct stat> stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return fail_os(errno);
  return st;
}

Result<struct stat> lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return fail_os(errno);
  return st;
}

Result<struct stat> stat(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail_os(errno);
  return st;
}

Result<struct stat> lstat_at(int dir_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail_os(errno);
  }
  return st;
}

bool exists(const std::string& path) { return stat(path).has_value(); }

bool is_directory(const std::string& path) {
  auto st = stat(path);
  return st && S_ISDIR(st->st_mode);
}

Result<std::string> read_file(const std::string& path) {
  auto fd = open(path, O_RDONLY);
  if (!fd) return fail(fd.error());
  std::string data;
  struct stat st;
  if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    data.reserve(static_cast<size_t>(st.st_size));
  }
  char buffer[65536];
  for (;;) {
    auto n = read_some(fd->get(), buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return data;
    data.append(buffer, *n);
  }
}

Result<std::vector<DirEntry>> list_directory(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return fail_os(errno);
  std::vector<DirEntry> entries;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      entries.push_back({std::string(name), e->d_type});
    }
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return fail_os(err);
  return entries;
}

}  // namespace zelkon::fs
