#include "common/fs/anonymous_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/fs/trace.h"
#include "common/text.h"

namespace zelkon::fs {

Result<Fd> open_anonymous(const std::string& dir) {
  return open(dir, O_TMPFILE | O_WRONLY, 0600);
}

Status link_anonymous(int fd, const std::string& path) {
  if (auto f = fault_point("link"); !f) return f;
  // Naming the file through /proc needs no privilege, where linkat's
  // AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH.
  const std::string source = cat("/proc/self/fd/", fd);
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(),
               AT_SYMLINK_FOLLOW) != 0) {
    return fail_os(errno);
  }
  trace_path("link", path);
  return {};
}

}  // namespace zelkon::fs
