/*
 * Explains why a directory could not be made: walks from it towards the root to the first path
 * that exists, then adds what it finds to the end of the error's cause chain.
 */
#include "store/blocked_path.h"

#include <sys/stat.h>

#include <memory>

#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"

namespace zelkon {

std::string what_blocks(const std::string& dir) {
  for (std::string path = dir; !path.empty() && path != "/"; path = fs::parent_of(path)) {
    const auto file = fs::lstat(path);
    // With a file at /a/f, lstat of /a/f/x fails too, so the walk goes on up to /a/f.
    if (!file) continue;
    if (S_ISDIR(file->st_mode)) return "";
    const std::string shown = printable(path);
    if (!S_ISLNK(file->st_mode)) return cat(shown, " is a file, where a directory is needed");
    const auto target = fs::stat(path);
    if (!target) return cat(shown, " is a symbolic link to nothing");
    if (S_ISDIR(target->st_mode)) return "";
    return cat(shown, " is a symbolic link to a file, where a directory is needed");
  }
  return "";
}

namespace {

Error with_last_cause(const Error& error, std::string line) {
  // Rebuilds the chain from its end upwards, so the caller's error and its causes stay unchanged.
  const Error last = error.cause ? with_last_cause(*error.cause, std::move(line))
                                 : Error{std::move(line), nullptr};
  return Error{error.message, std::make_shared<const Error>(last)};
}

}  // namespace

Error with_what_blocks(const Error& error, const std::string& dir) {
  std::string blocked = what_blocks(dir);
  return blocked.empty() ? error : with_last_cause(error, std::move(blocked));
}

}  // namespace zelkon
