/*
 * Reads the archive by absolute position, checking each range against the size learned at opening.
 * RangeStream builds on read_at() to hand out one stretch of the file in order, keeping its own
 * offset, so several streams can share a file.
 */
#include "zip/archive_file.h"

#include <sys/stat.h>

#include <algorithm>

namespace zelkon::zip {

Result<ArchiveFile> ArchiveFile::open(fs::Fd fd) {
  auto st = fs::fstat(fd.get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode)) return fail("invalid Zip archive: not a file");
  return ArchiveFile(std::move(fd), static_cast<uint64_t>(st->st_size));
}

Status ArchiveFile::read_at(uint64_t offset, std::span<uint8_t> buffer) const {
  if (!contains(offset, buffer.size())) {
    return fail("invalid Zip archive: record extends past the end of the file");
  }
  std::span<char> bytes(reinterpret_cast<char*>(buffer.data()), buffer.size());
  auto n = fs::read_at(fd_.get(), bytes, offset);
  if (!n) return fail(n.error());
  // The file shrank since it was opened.
  if (*n != buffer.size()) return fail("invalid Zip archive: truncated file");
  return {};
}

Result<std::vector<uint8_t>> ArchiveFile::read_range(uint64_t offset,
                                                     size_t length) const {
  // Checked before the buffer is allocated, so a false length in a damaged archive cannot claim
  // memory beyond the file's size.
  if (!contains(offset, length)) {
    return fail("invalid Zip archive: record extends past the end of the file");
  }
  std::vector<uint8_t> buffer(length);
  if (auto r = read_at(offset, buffer); !r) return fail(r.error());
  return buffer;
}

Result<size_t> RangeStream::read(std::span<uint8_t> buffer) {
  const size_t n =
      static_cast<size_t>(std::min<uint64_t>(buffer.size(), remaining_));
  // Zero marks the end of the range, but an empty buffer gives it too.
  if (n == 0) return 0;
  if (auto r = file_.read_at(offset_, buffer.first(n)); !r) return fail(r.error());
  // The position advances only after a successful read.
  offset_ += n;
  remaining_ -= n;
  return n;
}

}  // namespace zelkon::zip
