// The content digest of a widget tree.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "common/error.h"
#include "common/fs/fd.h"

namespace zelkon {

// The contents of files a caller wrote itself and still holds, by their
// relative paths ("a/b.qml"), exactly as those files hold them.
using KnownContents = std::unordered_map<std::string, std::string>;

// SHA-256 over every regular file's relative path (UTF-8, invalid bytes
// replaced by U+FFFD) followed by its contents, files in component-wise byte
// order of their paths; 64 lower-case hex digits. Files are read in pieces,
// so memory stays flat however large they are. The tree is walked whatever
// `known` holds, so it alone says which files there are and in what order;
// a file found in `known` is not read again.
Result<std::string> digest(const std::string& root, const KnownContents& known = {});

// An entry that the digest passes over and install would refuse: a
// symbolic link or a special file (FIFO, socket, device).
struct RefusedEntry {
  std::string relative;  // its path below the root
  mode_t type;           // its S_IFMT bits
};

struct DirectoryDigest {
  std::string sha256;  // as digest() computes it
  // The first refused entry in digest order, if any. It is never followed
  // or opened, and contributes nothing to `sha256`.
  std::optional<RefusedEntry> refused;
};

// digest() of the directory `root`, which is not reached through a link
// (a root that is one fails), with the first entry it holds that install
// would refuse.
Result<DirectoryDigest> digest_directory(const std::string& root);
// As above, of the directory open at `dir`, which messages call `shown`.
Result<DirectoryDigest> digest_directory(fs::Fd dir, const std::string& shown);

}  // namespace zelkon
