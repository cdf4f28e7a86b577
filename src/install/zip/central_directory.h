// The records of the central directory, which is the authority on what an
// archive holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "install/zip/archive_file.h"
#include "install/zip/end_record.h"

namespace zelkon::zip {

// One central directory header, with ZIP64 values already applied and the
// name decoded.
struct DirectoryRecord {
  std::string name;
  uint16_t version_made_by = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t external_attributes = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
};

// Every header at `location`, in directory order.
Result<std::vector<DirectoryRecord>> read_central_directory(
    const ArchiveFile& file, const DirectoryLocation& location);

}  // namespace zelkon::zip
