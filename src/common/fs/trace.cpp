/*
 * Appends one line per reported change to the file named by ZELKON_TRACE. Each trace function
 * returns early when the variable is unset, so append_line never opens a null path. Paths are
 * resolved when the line is written, from the parent directory or from an open descriptor.
 */
#include "common/fs/trace.h"

#ifdef ZELKON_FAULT_INJECTION

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "common/fs/path.h"
#include "common/fs/syscalls.h"

namespace zelkon::fs {

namespace {

const char* trace_file() {
  // Read once, on the first call: later changes to the environment have no effect.
  static const char* const file = std::getenv("ZELKON_TRACE");
  return file;
}

void append_line(const std::string& line) {
  // Opened directly and written with write_to_stream, so tracing passes no fault point itself.
  const int fd =
      ::open(trace_file(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  (void)write_to_stream(fd, line);
  ::close(fd);
}

std::string fd_path(int fd) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink adds no terminating NUL, so the string is built from the returned length.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "?";
}

// The parent resolved, the last component kept: the entry itself may be
// gone (unlink, rename) or be a link that must not be followed.
std::string real_path(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const size_t slash = p.rfind('/');
  const std::string name(slash == std::string_view::npos ? p
                                                         : p.substr(slash + 1));
  std::string parent = parent_of(path);
  // realpath fails on an empty path.
  if (parent.empty()) parent = ".";
  char resolved[PATH_MAX];
  if (!::realpath(parent.c_str(), resolved)) return path;
  return join(resolved, name);
}

}  // namespace

void trace_path(const char* op, const std::string& path) {
  if (!trace_file()) return;
  append_line(std::string(op) + '\t' + real_path(path) + '\n');
}

void trace_rename(const std::string& from, const std::string& to) {
  if (!trace_file()) return;
  append_line("rename\t" + real_path(from) + '\t' + real_path(to) + '\n');
}

void trace_fd(const char* op, int fd) {
  if (!trace_file()) return;
  append_line(std::string(op) + '\t' + fd_path(fd) + '\n');
}

void trace_at(const char* op, int dir_fd, const std::string& name) {
  if (!trace_file()) return;
  // AT_FDCWD is no open descriptor and has no link under /proc/self/fd, so the name is resolved
  // against the working directory.
  const std::string path =
      dir_fd == AT_FDCWD ? real_path(name) : join(fd_path(dir_fd), name);
  append_line(std::string(op) + '\t' + path + '\n');
}

}  // namespace zelkon::fs

#endif
