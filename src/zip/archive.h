// A ZIP archive opened for reading: its entry list, taken from the central
// directory, and each entry's data, read from the file on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "zip/archive_file.h"
#include "zip/central_directory.h"
#include "zip/stream.h"

namespace zelkon::zip {

// An entry that has passed the checks of Archive::entry().
struct Entry {
  std::string name;
  uint64_t uncompressed_size = 0;
  std::optional<uint32_t> unix_mode;
  bool is_directory = false;

  // Where and how the data are stored.
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc32 = 0;
  uint64_t data_offset = 0;
  uint64_t compressed_size = 0;
};

class Archive {
 public:
  // Reads the central directory of the archive open at `fd`: its entries
  // are the headers its size holds, and the end record's count must agree
  // with them. The list holds each distinct name once, at its first
  // position, with the record of its last occurrence: a later copy of a path
  // is what an archiver that appended it meant to be extracted.
  //
  // Reading stops once the list holds more than `max_entries` names; the
  // list is then incomplete, unchecked against the count, and size() is
  // max_entries + 1. This is for callers that refuse such archives anyway,
  // and keeps a directory of millions of entries from being held in memory
  // only to be refused.
  static Result<Archive> open(fs::Fd fd, size_t max_entries = SIZE_MAX);

  size_t size() const { return records_.size(); }

  // The name of entry `index` (< size()), known even when the entry cannot
  // be opened.
  const std::string& name(size_t index) const { return records_[index].name; }

  // Entry `index` (< size()), refused when it is encrypted, uses a method
  // that cannot be decoded, or its local header is damaged.
  Result<Entry> entry(size_t index) const;

  // The decompressed data of `entry`, checked against its declared size and
  // CRC-32 while they are read. The archive must outlive the stream.
  Result<std::unique_ptr<ByteStream>> data(const Entry& entry) const;

 private:
  Archive(ArchiveFile file, std::vector<DirectoryRecord> records)
      : file_(std::move(file)), records_(std::move(records)) {}

  ArchiveFile file_;
  std::vector<DirectoryRecord> records_;
};

}  // namespace zelkon::zip
