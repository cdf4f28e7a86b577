// The records of the central directory, which is the authority on what an
// archive holds.
#pragma once

#include <cstdint>
#include <string>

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

// Reads the headers at `location` one at a time, in directory order, so
// that a caller may stop early without holding the rest.
class DirectoryReader {
 public:
  // Fails when the directory cannot hold as many headers as it claims.
  static Result<DirectoryReader> open(const ArchiveFile& file,
                                      const DirectoryLocation& location);

  bool done() const { return left_ == 0; }
  // The next header. REQUIRES: !done().
  Result<DirectoryRecord> next();

 private:
  DirectoryReader(const ArchiveFile& file, uint64_t offset, uint64_t end,
                  uint64_t count)
      : file_(file), offset_(offset), end_(end), left_(count) {}

  const ArchiveFile& file_;
  uint64_t offset_;
  uint64_t end_;
  uint64_t left_;
};

}  // namespace zelkon::zip
