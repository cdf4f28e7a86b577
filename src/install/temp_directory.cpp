/*
 * Chooses the parent for an install's scratch directory and creates it there as an OwnedDirectory,
 * which the caller must keep for as long as it uses the directory.
 */
#include "install/temp_directory.h"

#include <cstdlib>

#include "common/text.h"

namespace zelkon {

std::string system_temp_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  // The null test must precede the dereference.
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

Result<OwnedDirectory> create_scratch_directory() {
  const std::string parent = system_temp_directory();
  auto scratch = OwnedDirectory::create(parent, SCRATCH_PREFIX, SCRATCH_PURPOSE);
  if (!scratch) {
    return fail(scratch.error().wrap(
        cat("cannot make a scratch directory in the temporary directory ",
            parent)));
  }
  return scratch;
}

}  // namespace zelkon
