// Files that appear under their name only once they are complete.
#pragma once

#include <string>

#include "common/error.h"
#include "common/fs.h"

namespace zelkon::fs {

// A new regular file in the directory `dir` that has no name yet, open for
// writing, that only this user may open. Fails with EOPNOTSUPP (or EISDIR on older kernels) where the
// file system cannot make one.
Result<Fd> open_anonymous(const std::string& dir);

// Gives the anonymous file open at `fd` the name `path`; fails with EEXIST
// when the name is taken, never replacing what is there.
Status link_anonymous(int fd, const std::string& path);

}  // namespace zelkon::fs
