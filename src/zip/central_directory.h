// The records of the central directory, which is the authority on what an
// archive holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "zip/archive_file.h"
#include "zip/end_record.h"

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
// that a caller may stop early without holding the rest. The headers are
// whatever the directory's size holds, but for a digital signature record
// that may close it; the end record's count is only a claim, checked once
// they have all been read.
class DirectoryReader {
 public:
  DirectoryReader(const ArchiveFile& file, const DirectoryLocation& location)
      : file_(file),
        location_(location),
        offset_(location.offset),
        end_(location.offset + location.size) {}

  bool done() const { return offset_ == end_; }
  // The next header, or nothing where the digital signature record that
  // closes the directory comes instead: done() then holds. REQUIRES: !done().
  Result<std::optional<DirectoryRecord>> next();
  // Fails when the end record counts other headers than were read.
  // REQUIRES: done().
  Status check_count() const;

 private:
  const ArchiveFile& file_;
  DirectoryLocation location_;
  uint64_t offset_;
  uint64_t end_;
  uint64_t headers_ = 0;
};

// Whether an end record that counts `location.count` headers agrees with the
// `headers` found: exactly, or, in a classic end record, whose field has 16
// bits, as their number cut to 16 bits.
bool count_agrees(const DirectoryLocation& location, uint64_t headers);

}  // namespace zelkon::zip
