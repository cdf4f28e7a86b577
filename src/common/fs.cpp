/*
 * Wraps the Linux file calls so that a failed one comes back as an Error built from errno, and
 * adds retries, fallbacks and recursion where a single call is not enough. Operations that change
 * the disk typically ask fault_point first; in fault-injection builds it counts them on one
 * process-wide counter and fails the chosen one, otherwise it just succeeds. Descriptors that are
 * handed out travel in an Fd, which closes them on destruction, while functions taking a plain int
 * borrow it and leave it open. Listing and tree removal work from an open directory descriptor,
 * and their path-based forms open the path and pass that descriptor on.
 */
#include "common/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/text.h"

namespace zelkon::fs {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Without this test, self-assignment would close the descriptor and then keep its stale number,
  // which the system may hand to another file.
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
  // A negative value marks the Fd as empty, so neither the destructor nor a later assignment
  // closes what the caller now owns.
  fd_ = -1;
  return fd;
}

std::string join(std::string_view base, std::string_view component) {
  std::string out(base);
  // An empty base yields the bare component, not an absolute path: "" and "b" give "b", "/" and
  // "b" give "/b", "a" and "b" give "a/b".
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

// Works on the text alone, so links and ".." are not interpreted. "a/b//" loses its trailing
// slashes and gives "a"; "a//b" also gives "a".
std::string parent_of(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  const size_t slash = p.rfind('/');
  // A single relative name such as "x" has no parent in its text; the empty result is distinct
  // from "/".
  if (slash == std::string_view::npos) return "";
  std::string_view parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  // For "/x" the text before the slash is empty, yet the parent is the root.
  if (parent.empty()) return "/";
  return std::string(parent);
}

#ifdef ZELKON_FAULT_INJECTION
namespace {

// Leaves the name of the failed operation in the file ZELKON_FAIL_NOTE
// names, for tests that must tell a run whose failure was ignored on
// purpose from a run that never reached the N-th operation.
void note_injected_fault(const char* op) {
  const char* note = std::getenv("ZELKON_FAIL_NOTE");
  if (!note) return;
  const int fd = ::open(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)write_fully(fd, op);
  ::close(fd);
}

}  // namespace
#endif

Status fault_point(const char* op) {
#ifdef ZELKON_FAULT_INJECTION
  // ZELKON_FAIL_AT=N makes the N-th mutating operation of this process fail
  // with ZELKON_FAIL_ERRNO (default EIO). Test builds only.
  static const long fail_at = [] {
    // Read once per process, at the first call. An unset or non-numeric value gives 0, which
    // disables injection.
    const char* v = std::getenv("ZELKON_FAIL_AT");
    return v ? std::strtol(v, nullptr, 10) : 0L;
  }();
  static long count = 0;
  // The test is for equality, so exactly one operation fails: with N=3 the first two pass, the
  // third fails and the fourth passes again.
  if (fail_at > 0 && ++count == fail_at) {
    note_injected_fault(op);
    const char* e = std::getenv("ZELKON_FAIL_ERRNO");
    return fail_os(e ? static_cast<int>(std::strtol(e, nullptr, 10)) : EIO);
  }
#endif
  (void)op;
  return {};
}

namespace {

bool is_write_open(int flags) {
  // O_RDONLY is zero on Linux and cannot be tested as a bit, so a write open is recognised by the
  // flags that allow or imply a change.
  return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

}  // namespace

Result<Fd> open(const std::string& path, int flags, mode_t mode) {
  if (is_write_open(flags)) {
    if (auto f = fault_point("open"); !f) return fail(f.error());
  }
  // O_CLOEXEC is added here for the caller, so the descriptor does not leak into a program started
  // by exec.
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

Result<Fd> open_directory_at(int dir_fd, const std::string& name) {
  // O_NOFOLLOW covers only the last component, so `name` should be a single one for the no-link
  // promise to hold.
  return open_at(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
}

Result<size_t> read_some(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // Zero means end of file, and a count below the buffer's size is normal; callers loop when
    // they need everything.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail_os(errno);
  }
}

// Fills the buffer as far as the file allows without moving the descriptor's offset. A result
// below buffer.size() means the file ended: 100 bytes asked at offset 950 of a 1000-byte file
// return 50.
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
  // Counts as one operation however many system calls the data takes, which keeps the N-th
  // operation independent of short writes.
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
    // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round offers
    // the remaining 5904.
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

// Copies from the current offsets of both descriptors to the end of the input. Each full or
// partial buffer is a separate write for fault counting.
Status copy_by_buffer(int in_fd, int out_fd) {
  char buffer[65536];
  for (;;) {
    auto n = read_some(in_fd, buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    if (auto w = write_all(out_fd, std::string_view(buffer, *n)); !w) return w;
  }
}

}  // namespace

Status copy_data(int in_fd, int out_fd) {
  // An upper bound for one call, not the file's size: a 2.5 GiB file takes at least three calls
  // that copy and a last one that returns 0.
  constexpr size_t chunk = size_t{1} << 30;
  bool copied_any = false;
  for (;;) {
    if (auto f = fault_point("copy"); !f) return f;
    const ssize_t n =
        ::copy_file_range(in_fd, nullptr, out_fd, nullptr, chunk, 0);
    if (n > 0) {
      copied_any = true;
      continue;
    }
    // Zero after some progress is the end of the input. Zero on the first call proves nothing yet
    // and is handled below.
    if (n == 0 && copied_any) return {};
    if (n < 0 && errno == EINTR) continue;
    // Nothing copied yet, so both offsets are still at the start: a pair of
    // files the kernel cannot copy between, or a file system that reports
    // no data through this call although read finds some, is left to the
    // buffered copy (which also settles a truly empty file at once).
    if (!copied_any && (n == 0 || kernel_copy_unsupported(errno))) {
      return copy_by_buffer(in_fd, out_fd);
    }
    // Once data has moved, an error is final, even one that would have chosen the buffered copy at
    // the start.
    return fail_os(errno);
  }
}

Status set_mode(int fd, mode_t mode) {
  if (auto f = fault_point("chmod"); !f) return f;
  // The mask drops the file type bits, so an st_mode can be passed as it is: 0100644 becomes 0644.
  // Unlike a mode given at creation, fchmod ignores the umask.
  if (::fchmod(fd, mode & 07777) != 0) return fail_os(errno);
  return {};
}

// Asks the kernel to begin writing dirty pages from offset 0 to the end of the file (a length of 0
// means that) without waiting for completion. It promises no durability, so its result is dropped
// and sync is still needed.
void start_writeback(int fd) {
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

Status sync(int fd) {
  if (auto f = fault_point("fsync"); !f) return f;
  if (::fsync(fd) != 0) return fail_os(errno);
  return {};
}

// Syncing a file does not necessarily persist its name; after a create or rename the directory
// holding the entry needs this as well.
Status sync_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return sync(fd->get());
}

// Flushes the whole file system that holds `path`, including unrelated files, in a single call
// instead of one fsync per file.
Status sync_filesystem(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  if (auto f = fault_point("syncfs"); !f) return f;
  if (::syncfs(fd->get()) != 0) return fail_os(errno);
  return {};
}

Status rename(const std::string& from, const std::string& to) {
  if (auto f = fault_point("rename"); !f) return f;
  if (::rename(from.c_str(), to.c_str()) != 0) return fail_os(errno);
  return {};
}

Result<bool> rename_within_filesystem(const std::string& from,
                                      const std::string& to) {
  if (auto f = fault_point("rename"); !f) return fail(f.error());
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // False means the two paths lie on different file systems and nothing was moved, so the caller
  // can choose another way. Other failures remain errors.
  if (errno == EXDEV) return false;
  return fail_os(errno);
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
  // Maps each byte onto the 62 characters, for example 65 % 62 = 3 gives 'D'. Six characters allow
  // about 56.8 billion names.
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
    // Only a taken name is worth another draw. Attempts run from 0 to 100, so the 101st collision
    // is returned as EEXIST.
    if (errno != EEXIST || attempt == 100) return fail_os(errno);
  }
}

// Tries the full path first and climbs only on ENOENT, so the usual case costs one mkdir. An
// existing directory, or a link to one, counts as success.
Status create_directories(const std::string& path) {
  if (is_directory(path)) return {};
  if (auto f = fault_point("mkdir"); !f) return f;
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int err = errno;
  if (err == ENOENT) {
    const std::string parent = parent_of(path);
    // parent_of returns "/" for "/" and "" for "", so this stops the recursion where no higher
    // parent exists.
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

// For cleanup where failure does not matter: it reports nothing and passes no fault point, so it
// does not shift the count of N.
void discard_file(const std::string& path) { ::unlink(path.c_str()); }

namespace {

// Empties the directory open at `dir_fd`; never follows a link.
Status remove_contents(int dir_fd) {
  // The names are collected in full before the first removal, so deleting entries cannot disturb
  // the listing.
  auto entries = list_directory_at(dir_fd);
  if (!entries) return fail(entries.error());
  // Starts as success and keeps the latest failure, while the loop goes on to remove whatever else
  // it can. An injected unlink fault is the exception and returns at once.
  Status result;
  for (const DirEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (auto f = fault_point("unlink"); !f) return f;
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) continue;
    // unlink refuses a directory with EISDIR on Linux and EPERM under POSIX, so only these two
    // lead to the descent. An entry already gone (ENOENT) counts as removed.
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
    // The subdirectory's descriptor stays open during the descent, so nesting depth costs one
    // descriptor per level.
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
  // lstat sees a link itself, so a link given as `path` is unlinked and its target stays
  // untouched.
  if (!S_ISDIR(top->st_mode)) return remove_file(path);
  auto fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return fail(fd.error());
  Status contents = remove_contents(fd->get());
  if (auto f = fault_point("rmdir"); !f) return f;
  // Tried even when emptying failed; its own error then takes precedence, and the earlier one is
  // returned only if rmdir succeeds.
  if (::rmdir(path.c_str()) != 0) return fail_os(errno);
  return contents;
}

Result<struct stat> stat(const std::string& path) {
  // The `struct` keyword is required, since the function of the same name hides the type.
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

// Follows links, so a dangling link does not exist here, and any other stat failure also reads as
// false.
bool exists(const std::string& path) { return stat(path).has_value(); }

bool is_directory(const std::string& path) {
  auto st = stat(path);
  return st && S_ISDIR(st->st_mode);
}

namespace {

Result<std::string> read_all(int fd, size_t expected_size) {
  std::string data;
  // The size is only a hint to avoid regrowth. Reading runs until end of file, so a file that
  // grew, shrank or reported 0 is still read through.
  data.reserve(expected_size);
  char buffer[65536];
  for (;;) {
    auto n = read_some(fd, buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return data;
    data.append(buffer, *n);
  }
}

size_t regular_file_size(int fd) {
  struct stat st;
  // Pipes, devices and a failed fstat give 0, which merely means no memory is reserved ahead.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<size_t>(st.st_size);
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  auto fd = open(path, O_RDONLY);
  if (!fd) return fail(fd.error());
  return read_all(fd->get(), regular_file_size(fd->get()));
}


Result<std::vector<DirEntry>> list_directory(const std::string& path) {
  auto fd = open(path, O_RDONLY | O_DIRECTORY);
  if (!fd) return fail(fd.error());
  return list_directory_at(fd->get());
}

Result<std::vector<DirEntry>> list_directory_at(int dir_fd) {
  // The stream owns a duplicate, which shares the caller's offset: rewind so
  // that a listed-before descriptor still yields every entry.
  const int list_fd = ::dup(dir_fd);
  if (list_fd < 0) return fail_os(errno);
  // On success the stream owns list_fd and closedir closes it; on failure it is still ours to
  // close. errno is saved first because close may change it.
  DIR* dir = ::fdopendir(list_fd);
  if (!dir) {
    const int err = errno;
    ::close(list_fd);
    return fail_os(err);
  }
  ::rewinddir(dir);
  std::vector<DirEntry> entries;
  // readdir returns null both at the end and on error, so errno must be zero before each call to
  // tell them apart.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      entries.push_back({std::string(name), e->d_type});
    }
    // Cleared again because the work on the entry, such as allocating, may have set errno.
    errno = 0;
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return fail_os(err);
  return entries;
}

bool is_directory_entry(const std::string& dir, const DirEntry& entry) {
  if (entry.type == DT_DIR) return true;
  // The listing's type settles most cases without a system call. A link must be followed, and some
  // file systems report DT_UNKNOWN, so these two need a stat.
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  return is_directory(join(dir, entry.name));
}

}  // namespace zelkon::fs
