/*
 * Answers a request to extract an archive with an error, touching neither path.
 */
#include "install/zip/extract.h"

namespace zelkon {

Status extract_archive(const std::string& archive,
                       const std::string& destination) {
  return fail("installing from a .zip archive is not available yet");
}

}  // namespace zelkon
