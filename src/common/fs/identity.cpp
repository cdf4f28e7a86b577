#include "common/fs/identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>

#include "common/text.h"

namespace zelkon::fs {

namespace {

// The handle of `path` as hex, or "" where the file system gives none
// (EOPNOTSUPP: some FUSE file systems, /proc).
std::string handle_of(const std::string& path) {
  // The header and, after it, the handle's own bytes, as the call fills
  // them in.
  alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
  auto* handle = reinterpret_cast<file_handle*>(buffer);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(AT_FDCWD, path.c_str(), handle, &mount_id, 0) != 0) {
    return "";
  }
  const unsigned char* bytes = buffer + offsetof(file_handle, f_handle);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text = cat(handle->handle_type, "/");
  for (unsigned i = 0; i < handle->handle_bytes && i < MAX_HANDLE_SZ; ++i) {
    text += HEX[bytes[i] >> 4];
    text += HEX[bytes[i] & 15];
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
