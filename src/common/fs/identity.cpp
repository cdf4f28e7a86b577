#include "common/fs/identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "common/text.h"

namespace zelkon::fs {

namespace {

// The handle of `path` as hex, or "" where the file system gives none
// (EOPNOTSUPP: some FUSE file systems, /proc).
std::string handle_of(const std::string& path) {
  struct {
    struct file_handle header;
    unsigned char bytes[MAX_HANDLE_SZ];
  } handle{};
  handle.header.handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(AT_FDCWD, path.c_str(), &handle.header, &mount_id, 0) != 0) {
    return "";
  }
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text = cat(handle.header.handle_type, "/");
  for (unsigned i = 0; i < handle.header.handle_bytes; ++i) {
    text += HEX[handle.header.f_handle[i] >> 4];
    text += HEX[handle.header.f_handle[i] & 15];
  }
  return text;
}

}  // namespace

std::optional<FileIdentity> identify(const std::string& path) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) {
    return std::nullopt;
  }
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  const std::string handle = handle_of(path);
  return FileIdentity{
      static_cast<mode_t>(st.stx_mode & S_IFMT),
      cat(st.stx_dev_major, ":", st.stx_dev_minor, ":", st.stx_ino, ":",
          born ? st.stx_btime.tv_sec : 0, ".", born ? st.stx_btime.tv_nsec : 0u,
          ":", handle, "\n"),
      born || !handle.empty()};
}

}  // namespace zelkon::fs
