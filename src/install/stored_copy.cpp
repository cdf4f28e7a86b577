#include "install/stored_copy.h"

#include <sys/stat.h>

#include "common/fs.h"
#include "install/digest.h"

namespace zelkon {

StoredCopy stored_copy(const std::string& version_dir, const std::string& recorded) {
  auto st = fs::lstat(version_dir);
  if (!st) return StoredCopy::MISSING;
  if ((st->st_mode & S_IFMT) != S_IFDIR) return StoredCopy::DAMAGED;
  // A copy that cannot be hashed is no copy to keep; whatever is there
  // goes to the trash whole, links unfollowed.
  auto digest = digest_directory(version_dir);
  if (!digest || digest->refused || digest->sha256 != recorded) {
    return StoredCopy::DAMAGED;
  }
  return StoredCopy::WHOLE;
}

}  // namespace zelkon
