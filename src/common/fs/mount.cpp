// The C library's statx record has no member for the mount id yet: the
// kernel's own record is used, through the system call, in a file that
// sees no other statx.
#include "common/fs/mount.h"

#include <linux/fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelkon::fs {

std::optional<uint64_t> mount_id(const std::string& path) {
  struct statx st {};
  if (::syscall(SYS_statx, AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &st) != 0 ||
      (st.stx_mask & STATX_MNT_ID) == 0) {
    return std::nullopt;
  }
  return st.stx_mnt_id;
}

}  // namespace zelkon::fs
