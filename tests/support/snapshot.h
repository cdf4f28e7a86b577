// A picture of a directory tree, to prove a failed command changed nothing.
#pragma once

#include <map>
#include <string>

namespace zelkon::testing {

// Relative path -> kind and content: "d" for a directory, "l:TARGET" for a
// symbolic link, "f:MODE:CONTENTS" for a regular file, "s:MODE" for a
// special file. The store's lock files ("zelkon.lock") are left out.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& root);

// The paths that differ between two snapshots, one per line, for messages.
std::string describe_difference(const Snapshot& before, const Snapshot& after);

}  // namespace zelkon::testing
