// The C library's statx record has no member for the mount id yet: the
// kernel's own record is used, through the system call, in a file that
// sees no other statx.
#include "common/fs/mount.h"

#include <linux/fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace zelkon::fs {

std::optional<uint64_t> mount_id(const std::string& path) {
  struct statx st {};
  if (::syscall(SYS_statx, AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &st) != 0 ||
      (st.stx_mask & STATX_MNT_ID) == 0) {
    return std::nullopt;
  }
  return st.stx_mnt_id;
}

namespace {

struct MountOf {
  uint64_t id;
  bool has_id;
  uint64_t device;
};

std::optional<MountOf> mount_of_at(int dir_fd, const char* name, int flags) {
  struct statx st {};
  if (::syscall(SYS_statx, dir_fd, name, flags | AT_SYMLINK_NOFOLLOW,
                STATX_MNT_ID | STATX_TYPE, &st) != 0) {
    return std::nullopt;
  }
  return MountOf{st.stx_mnt_id, (st.stx_mask & STATX_MNT_ID) != 0,
                 (uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor};
}

// A mount point as the mount table writes it: space, tab, newline and
// backslash as three octal digits after a backslash.
std::string unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits(field.substr(i + 1, 3));
      char* end = nullptr;
      const long value = std::strtol(digits.c_str(), &end, 8);
      if (end == digits.c_str() + 3) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

bool is_mount_point_at(int dir_fd, const std::string& name) {
  const auto outer = mount_of_at(dir_fd, "", AT_EMPTY_PATH);
  const auto inner = mount_of_at(dir_fd, name.c_str(), 0);
  if (!outer || !inner) return false;
  if (outer->device != inner->device) return true;
  return outer->has_id && inner->has_id && outer->id != inner->id;
}

std::optional<std::string> mount_below(const std::string& dir) {
  constexpr uint32_t TYPE_MASK = 0170000, DIRECTORY = 0040000;
  struct statx st {};
  if (::syscall(SYS_statx, AT_FDCWD, dir.c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE, &st) != 0 ||
      (st.stx_mode & TYPE_MASK) != DIRECTORY) {
    return std::nullopt;
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(dir.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  const std::string prefix = std::string(resolved.get()) + "/";
  // Fields: id, parent id, device, root, mount point, ...
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    std::string path = unescaped(point);
    if (path.starts_with(prefix)) return path;
  }
  return std::nullopt;
}

}  // namespace zelkon::fs
