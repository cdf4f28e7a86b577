/*
 * Makes a 32 MB ext4 image, mounts it through a loop device and then probes the mount for birth
 * times. The constructor gives up at the first step that fails and keeps the reason. path_ is set
 * only once the mount has succeeded, and the destructor unmounts on that alone.
 */
#include "support/birthless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/run.h"

namespace zelkon::testing {

namespace {

bool keeps_birth_times(const std::string& path) {
  struct statx st;
  // statx may succeed without filling in a field it was asked for, so the returned mask decides
  // too.
  return ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) == 0 &&
         (st.stx_mask & STATX_BTIME) != 0;
}

}  // namespace

BirthlessMount::BirthlessMount() {
  if (::geteuid() != 0) {
    why_not_ = "a loop mount needs root";
    return;
  }
  const std::string image = dir_ / "ext4.img";
  const std::string mount_point = dir_ / "mnt";
  std::filesystem::create_directory(mount_point);
  const RunResult made = run_program(
      {"sh", "-c", "truncate -s 32M '" + image + "' && mkfs.ext4 -q -F -I 128 '" + image + "'"});
  if (made.status != 0) {
    why_not_ = "mkfs.ext4 -I 128 failed: " + made.err;
    return;
  }
  const RunResult mounted = run_program({"mount", "-o", "loop", image, mount_point});
  if (mounted.status != 0) {
    why_not_ = "no loop mount here: " + mounted.err;
    return;
  }
  path_ = mount_point;
  // path_ stays set here, so the unwanted mount is still undone.
  if (keeps_birth_times(path_)) why_not_ = "the ext4 made keeps birth times";
}

BirthlessMount::~BirthlessMount() {
  if (path_.empty()) return;
  if (run_program({"umount", path_}).status != 0) {
    (void)run_program({"umount", "-l", path_});
  }
}

}  // namespace zelkon::testing
