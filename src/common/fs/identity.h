// What tells a file from one made later in its place. A deleted file's
// inode number is handed out again, at once on ext4, so device and inode
// alone prove nothing; the birth time, where the file system keeps one, and
// the file handle, which carries the inode's generation where the file
// system gives one out (ext2/3/4, XFS, Btrfs, tmpfs, NFS), do.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace zelkon::fs {

struct FileIdentity {
  mode_t type;       // S_IFMT bits
  std::string text;  // one line, equal for one file and only for it
  // False where the file system keeps neither a birth time nor a handle:
  // `text` then holds device and inode alone, which a new file may share.
  bool proves;
};

// The identity of `path`, never through a link; nothing when it cannot be
// looked at.
std::optional<FileIdentity> identify(const std::string& path);

}  // namespace zelkon::fs
