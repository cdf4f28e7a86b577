// Which mount a path lies on: a rename never crosses from one to another,
// even where both show one file system (a bind mount shares the device
// number of what it mounts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelkon::fs {

// The mount id of `path` (links followed), or nothing where the kernel
// does not tell it (before Linux 5.8) or the path cannot be reached.
std::optional<uint64_t> mount_id(const std::string& path);

// Whether `name` in the directory open at `dir_fd` (never through a link)
// lies on another mount than that directory: a mount point. Where the
// kernel tells no mount ids, devices are compared, which a bind mount of
// the same file system passes; where `name` cannot be looked at, false.
bool is_mount_point_at(int dir_fd, const std::string& name);

// The first mount point strictly below the directory `dir` (a link is not
// followed: nothing is below one), as the process's mount table lists it;
// nothing when there is none or the table cannot be read.
std::optional<std::string> mount_below(const std::string& dir);

}  // namespace zelkon::fs
