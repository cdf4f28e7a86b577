/*
 * Streams one entry's data while holding it to the promised size and CRC-32. Each read() hands out
 * at most the bytes still owed and adds them to the running checksum. Once none are owed, the next
 * read with a non-empty buffer runs check_end(), so a caller must read on until it gets 0 to have
 * the data verified.
 */
#include "zip/entry_reader.h"

#include <algorithm>
#include <array>

#include "common/printable.h"
#include "common/text.h"
#include "zip/crc32.h"

namespace zelkon::zip {

// With a null `decoded`, the data is read straight from `compressed`.
EntryReader::EntryReader(std::unique_ptr<ByteStream> compressed,
                         std::unique_ptr<ByteStream> decoded,
                         DataPromise promise)
    : compressed_(std::move(compressed)),
      decoded_(std::move(decoded)),
      data_(decoded_ ? *decoded_ : *compressed_),
      promise_(std::move(promise)) {}

Result<size_t> EntryReader::read(std::span<uint8_t> buffer) {
  if (ended_ || buffer.empty()) return 0;
  const uint64_t left = promise_.size - delivered_;
  if (left == 0) {
    if (auto r = check_end(); !r) return fail(r.error());
    ended_ = true;
    return 0;
  }
  buffer = buffer.first(static_cast<size_t>(
      std::min<uint64_t>(buffer.size(), left)));
  auto n = data_.read(buffer);
  if (!n) return n;
  // The buffer still has room here, so 0 means the stream ended with bytes owed.
  if (*n == 0) {
    return fail(cat("invalid Zip archive: ", printable(promise_.name),
                    " is shorter than its declared size"));
  }
  crc_ = crc32_update(crc_, buffer.first(*n));
  delivered_ += *n;
  return n;
}

// Asks for one byte more than promised: anything but the end means the
// entry holds more than it declared.
Status EntryReader::check_end() {
  std::array<uint8_t, 1> extra;
  auto n = data_.read(extra);
  if (!n) return fail(n.error());
  if (*n != 0) {
    return fail(cat("invalid Zip archive: ", printable(promise_.name),
                    " is longer than its declared size"));
  }
  if (crc_ != promise_.crc32) {
    return fail(
        cat("invalid Zip archive: CRC-32 mismatch in ", printable(promise_.name)));
  }
  return {};
}

}  // namespace zelkon::zip
