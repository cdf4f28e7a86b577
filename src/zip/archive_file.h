// The archive file, read by position so that nothing but the records being
// decoded and one buffer of entry data is ever in memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "zip/stream.h"

namespace zelkon::zip {

class ArchiveFile {
 public:
  // Takes the open file and learns its size.
  static Result<ArchiveFile> open(fs::Fd fd);

  uint64_t size() const { return size_; }
  // True when [offset, offset + length) lies inside the file.
  bool contains(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Fills `buffer` from `offset`; a range past the end is a damaged archive.
  Status read_at(uint64_t offset, std::span<uint8_t> buffer) const;
  // `length` bytes from `offset`, read into a new buffer.
  Result<std::vector<uint8_t>> read_range(uint64_t offset,
                                          size_t length) const;

 private:
  ArchiveFile(fs::Fd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

  fs::Fd fd_;
  uint64_t size_ = 0;
};

// The bytes [offset, offset + length) of `file` as a stream. `file` must
// outlive the stream; the range must lie inside the file.
class RangeStream : public ByteStream {
 public:
  RangeStream(const ArchiveFile& file, uint64_t offset, uint64_t length)
      : file_(file), offset_(offset), remaining_(length) {}

  Result<size_t> read(std::span<uint8_t> buffer) override;

 private:
  const ArchiveFile& file_;
  uint64_t offset_;
  uint64_t remaining_;
};

}  // namespace zelkon::zip
