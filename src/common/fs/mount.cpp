// The C library's statx record has no member for the mount id yet: the
// kernel's own record is used, through the system call, in a file that
// sees no other statx.
#include "common/fs/mount.h"

#include <linux/fcntl.h>
#include <linux/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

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

// The system's mount table, read whole: it gives no size beforehand.
std::string mount_table() {
  std::string text;
  std::FILE* file = std::fopen("/proc/self/mountinfo", "re");
  if (file == nullptr) return text;
  char buffer[16384];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// The mount point of one line of the table, whose fields are an id, the
// parent's id, the device, the root within it and the mount point,
// each followed by a space.
std::string_view mount_point_field(std::string_view line) {
  for (int skip = 0; skip < 4; ++skip) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    line.remove_prefix(space + 1);
  }
  return line.substr(0, line.find(' '));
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
  const std::string table = mount_table();
  for (std::string_view rest = table; !rest.empty();) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string path = unescaped(mount_point_field(rest.substr(0, end)));
    if (path.starts_with(prefix)) return path;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return std::nullopt;
}

}  // namespace zelkon::fs
