// Which mount a path lies on: a rename never crosses from one to another,
// even where both show one file system (a bind mount shares the device
// number of what it mounts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelkon::fs {

// The mount id of `path` (links followed), or nothing where the kernel
// does not tell it (before Linux 5.8) or the path cannot be reached.
std::optional<uint64_t> mount_id(const std::string& path);

}  // namespace zelkon::fs
