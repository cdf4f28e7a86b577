#include "common/printable.h"
#include "common/fs/syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs/fault.h"
#include "common/fs/trace.h"
#include "common/text.h"

namespace zelkon::fs {

namespace {

bool is_write_open(int flags) {
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// What an open did to the file system, for the trace.
const char* open_change(int flags) {
  if (flags & O_CREAT) return "create";
  if (flags & O_TRUNC) return "write";
  return nullptr;
}

}  // namespace

Result<Fd> open(const std::string& path, int flags, mode_t mode) {
  if (is_write_open(flags)) {
    if (auto f = fault_point("open"); !f) return fail(f.error());
  }
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_os(errno);
  if (const char* change = open_change(flags)) trace_path(change, path);
  return Fd(fd);
}

Result<Fd> open_at(int dir_fd, const std::string& name, int flags,
                   mode_t mode) {
  if (is_write_open(flags)) {
    if (auto f = fault_point("open"); !f) return fail(f.error());
  }
  const int fd = ::openat(dir_fd, name.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return fail_os(errno);
  if (const char* change = open_change(flags)) trace_at(change, dir_fd, name);
  return Fd(fd);
}

Result<Fd> open_directory_at(int dir_fd, const std::string& name) {
  return open_at(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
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

Status write_to_file(int fd, std::string_view data) {
  if (auto f = fault_point("write"); !f) return f;
  trace_fd("write", fd);
  return write_to_stream(fd, data);
}

Status write_to_stream(int fd, std::string_view data) {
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

namespace {

// Errors of copy_file_range that mean "not between these two files", after
// which a plain read and write loop does the copy.
bool kernel_copy_unsupported(int err) {
  return err == EXDEV || err == EINVAL || err == ENOSYS ||
         err == EOPNOTSUPP || err == EBADF;
}

Status copy_by_buffer(int in_fd, int out_fd) {
  char buffer[65536];
  for (;;) {
    auto n = read_some(in_fd, buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    const std::string_view chunk(buffer, *n);
    if (auto w = write_to_file(out_fd, chunk); !w) return w;
  }
}

}  // namespace

Status copy_data(int in_fd, int out_fd) {
  constexpr size_t chunk = size_t{1} << 30;
  bool copied_any = false;
  for (;;) {
    if (auto f = fault_point("copy"); !f) return f;
    trace_fd("write", out_fd);
    const ssize_t n =
        ::copy_file_range(in_fd, nullptr, out_fd, nullptr, chunk, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    if (n == 0 && copied_any) return {};
    if (n < 0 && errno == EINTR) continue;
    // Nothing copied yet, so both offsets are still at the start: a pair of
    // files the kernel cannot copy between, or a file system that reports
    // no data through this call although read finds some, is left to the
    // buffered copy (which also settles a truly empty file at once).
    if (!copied_any && (n == 0 || kernel_copy_unsupported(errno))) {
      return copy_by_buffer(in_fd, out_fd);
    }
    return fail_os(errno);
  }
}

Status set_mode(int fd, mode_t mode) {
  if (auto f = fault_point("chmod"); !f) return f;
  if (::fchmod(fd, mode & 07777) != 0) return fail_os(errno);
  trace_fd("chmod", fd);
  return {};
}

void start_writeback(int fd) {
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status sync(int fd) {
  if (auto f = fault_point("fsync"); !f) return f;
  if (::fsync(fd) != 0) return fail_os(errno);
  trace_fd("fsync", fd);
  return {};
}

Status sync_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return sync(fd->get());
}

Status sync_filesystem(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  if (auto f = fault_point("syncfs"); !f) return f;
  if (::syncfs(fd->get()) != 0) return fail_os(errno);
  trace_path("syncfs", path);
  return {};
}

Status rename(const std::string& from, const std::string& to) {
  if (auto f = fault_point("rename"); !f) return f;
  if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
  trace_rename(from, to);
  return {};
}

Status rename_no_replace(const std::string& from, const std::string& to) {
  if (auto f = fault_point("rename"); !f) return f;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) != 0) {
    // A file system that cannot refuse (EINVAL: some network and FUSE
    // file systems) gets a look first and the plain rename, which replaces
    // only a directory made in the moment between the two.
    if (errno != EINVAL) return fail_os(errno);
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail_os(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
  }
  trace_rename(from, to);
  return {};
}

Result<bool> rename_within_filesystem(const std::string& from,
                                      const std::string& to) {
  if (auto f = fault_point("rename"); !f) return fail(f.error());
  if (::rename(from.c_str(), to.c_str()) == 0) {
    trace_rename(from, to);
    return true;
  }
  if (errno == EXDEV) return false;
  return fail_os(errno);
}

Status make_directory(const std::string& path, mode_t mode) {
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdir(path.c_str(), mode) != 0) return fail_os(errno);
  trace_path("mkdir", path);
  return {};
}

Status make_directory_at(int dir_fd, const std::string& name, mode_t mode) {
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdirat(dir_fd, name.c_str(), mode) != 0) return fail_os(errno);
  trace_at("mkdir", dir_fd, name);
  return {};
}

Status remove_file(const std::string& path) {
  if (auto f = fault_point("unlink"); !f) return f;
  if (::unlink(path.c_str()) != 0) return fail_os(errno);
  trace_path("unlink", path);
  return {};
}

void discard_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0) trace_path("unlink", path);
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

Result<struct stat> lstat_at(int dir_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return fail_os(errno);
  }
  return st;
}

Result<struct stat> fstat(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return fail_os(errno);
  return st;
}

bool exists(const std::string& path) { return stat(path).has_value(); }

bool is_directory(const std::string& path) {
  auto st = stat(path);
  return st && S_ISDIR(st->st_mode);
}

namespace {

template <class Bytes>
Result<Bytes> read_all(int fd, size_t expected_size, size_t room) {
  // Read straight into the string, with room for one byte more than the
  // file had, so that a file that grew shows itself without a second
  // buffer: a large registry would otherwise be copied twice.
  Bytes data;
  size_t size = 0;
  size_t capacity = expected_size + 1 + room;
  for (;;) {
    Result<size_t> got = 0;
    data.resize_and_overwrite(capacity, [&](char* bytes, size_t) {
      got = read_some(fd, std::span<char>(bytes + size, capacity - size));
      return size + (got ? *got : 0);
    });
    if (!got) return fail(got.error());
    if (*got == 0) {
      data.resize(size);
      return data;
    }
    size += *got;
    if (size == capacity) capacity *= 2;
  }
}

template <class Bytes>
Result<Bytes> read_regular_file(const std::string& path, size_t room = 0) {
  // Non-blocking, so that a FIFO in the file's place is refused below
  // instead of waiting for a writer; a regular file ignores it.
  auto fd = open(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return fail(fd.error());
  auto st = fstat(fd->get());
  if (!st) return fail(st.error());
  // A device would be read without end. A directory keeps the system's
  // own answer, "Is a directory".
  if (S_ISDIR(st->st_mode)) return fail_os(EISDIR);
  if (!S_ISREG(st->st_mode)) {
    return fail(cat("not a regular file: ", printable(path)));
  }
  return read_all<Bytes>(fd->get(), static_cast<size_t>(st->st_size), room);
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  return read_regular_file<std::string>(path);
}

Result<FileBytes> read_large_file(const std::string& path) {
  // A writer's change of a registry adds a few hundred bytes: with room
  // for them the text grows where it is, where it was copied whole into
  // twice the memory.
  constexpr size_t ROOM = 64 * 1024;
  return read_regular_file<FileBytes>(path, ROOM);
}

}  // namespace zelkon::fs
