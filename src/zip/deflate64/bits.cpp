/*
 * Supplies the Deflate64 decoder with compressed bytes and its error values. fill() moves the
 * unread tail to the buffer's start, appends source data and repoints the reader.
 */
#include "zip/deflate64/bits.h"

#include "zip/data_error.h"

namespace zelkon::zip::deflate64 {

std::unexpected<Error> invalid_deflate64(const char* reason) {
  return fail(damaged_data("Deflate64", reason));
}

std::unexpected<Error> deflate64_end_too_early() {
  return fail(data_end_too_early("Deflate64"));
}

InputBuffer::InputBuffer(ByteStream& source)
    : source_(source), data_(new uint8_t[CAPACITY + PADDING]) {}

Status InputBuffer::fill(BitReader& reader) {
  if (ended_) return deflate64_end_too_early();
  uint8_t* base = data_.get();
  size_t have = size_t(reader.end - reader.next);
  // The tail may overlap its new place, hence memmove; on the first call the reader's pointers are
  // null and nothing moves.
  if (have > 0) std::memmove(base, reader.next, have);
  // A source may hand out as little as a byte per read.
  while (have < BitReader::STEP_BYTES) {
    Result<size_t> got = source_.read({base + have, CAPACITY - have});
    if (!got) return fail(got.error());
    if (*got == 0) {
      ended_ = true;
      // With 5 real bytes left, data_end_ is base + 5 and reader.end becomes base + 37, which lets
      // overran() tell padding from data.
      data_end_ = base + have;
      std::memset(base + have, 0, PADDING);
      have += PADDING;
      break;
    }
    have += *got;
  }
  reader.next = base;
  reader.end = base + have;
  return {};
}

}  // namespace zelkon::zip::deflate64
