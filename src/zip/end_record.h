// Finding the central directory through the end-of-central-directory record
// and, for ZIP64 archives, its ZIP64 counterpart.
#pragma once

#include <cstdint>

#include "common/error.h"
#include "zip/archive_file.h"

namespace zelkon::zip {

struct DirectoryLocation {
  uint64_t offset = 0;  // of the first central directory header
  uint64_t size = 0;    // in bytes
  uint64_t count = 0;   // of central directory headers, as the end record
                        // claims it
  bool zip64 = false;   // the values come from the ZIP64 end record, so the
                        // count is not cut to 16 bits
};

// Where the central directory lies, checked to lie inside the file.
Result<DirectoryLocation> find_central_directory(const ArchiveFile& file);

}  // namespace zelkon::zip
