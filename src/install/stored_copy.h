// The copy of a recorded version in the store, against its recorded digest,
// for an install that may repair it.
#pragma once

#include <string>

namespace zelkon {

enum class StoredCopy {
  WHOLE,    // a directory whose digest is the recorded one
  MISSING,  // nothing at its place
  DAMAGED,  // anything else: changed, a link or special file, unreadable
};

StoredCopy stored_copy(const std::string& version_dir, const std::string& recorded);

}  // namespace zelkon
