// One installed version checked against the digest recorded for it.
#pragma once

#include <optional>
#include <string>

#include "common/json.h"

namespace zelkon {

// What a version directory holds against its recorded digest. `problem` is
// empty when the directory is whole, else one of
//   "changed"         its digest is not the recorded one;
//   "missing"         nothing is at its place;
//   "not a directory" a regular file is at its place;
//   "link"            it is, or holds, a symbolic link (`entry` says
//                     which: its path below the version directory, "" for
//                     the version directory itself, ".." for the widget
//                     directory holding it);
//   "special file"    likewise for a FIFO, socket or device;
//   "unreadable"      part of it cannot be read (`error` says why).
// Links are never followed and special files never opened; `found` is the
// digest of what the directory holds (links and special files contribute
// nothing to it, as to install's), or null where none could be taken.
struct VersionCheck {
  std::string problem;
  Json found = nullptr;
  std::optional<std::string> entry;
  std::optional<std::string> error;
};

// Checks the version directory plugins_dir/ID/VERSION against `recorded`.
// Below `plugins_dir` no link is followed: a widget directory that is one
// is a "link" whose `entry` is "..", and an id or version that is not one
// path component is "missing".
VersionCheck check_version(const std::string& plugins_dir, const std::string& id,
                           const std::string& version, const std::string& recorded);

}  // namespace zelkon
