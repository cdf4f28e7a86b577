// Bit-level input for the Deflate64 decoder: the compressed bytes pulled
// from the source in chunks, and a 64-bit buffer of the next bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/error.h"
#include "zip/stream.h"

namespace zelkon::zip::deflate64 {

// Every malformed-stream error of the decoder, with `reason` saying what.
std::unexpected<Error> invalid_deflate64(const char* reason);
// The stream stops before its last block has ended.
std::unexpected<Error> deflate64_end_too_early();

// The next bits of the stream, least significant first. A plain value so that
// the decoding loop can keep it in registers; the bytes it points into belong
// to an InputBuffer.
struct BitReader {
  // Bytes that must lie between `next` and `end` before a decoding step, which
  // refills twice at most (7 bytes each).
  static constexpr size_t STEP_BYTES = 16;

  uint64_t bits = 0;   // the next `count` bits; bits above them are either
                       // zero or the stream's own following bits
  unsigned count = 0;  // at most 63
  const uint8_t* next = nullptr;
  const uint8_t* end = nullptr;

  bool has_step_bytes() const { return size_t(end - next) >= STEP_BYTES; }

  // Tops the buffer up to at least 56 bits. REQUIRES: 8 readable bytes at
  // `next`. Loads a whole word and keeps the whole bytes of it that fit.
  void refill() {
    uint64_t word;
    std::memcpy(&word, next, 8);
    bits |= le64(word) << count;
    next += (63 - count) >> 3;
    count |= 56;
  }

  // REQUIRES: n <= count.
  void drop(unsigned n) {
    bits >>= n;
    count -= n;
  }
  uint32_t take(unsigned n) {
    uint32_t value = uint32_t(bits & ((uint64_t(1) << n) - 1));
    drop(n);
    return value;
  }
  void align_to_byte() { drop(count & 7); }

 private:
  static uint64_t le64(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
      return __builtin_bswap64(word);
    }
    return word;
  }
};

// The compressed bytes read from the source but not yet decoded. Past the
// source's end it appends zero bytes, so that a BitReader can always load
// whole words; decoding into them is caught by overran().
class InputBuffer {
 public:
  explicit InputBuffer(ByteStream& source);

  // Keeps the bytes `reader` has not taken, reads more from the source and
  // points `reader` at them: at least STEP_BYTES, or all that remain plus
  // the zero padding. Fails on a source error, or when called again after the
  // source has ended (the decoder ran past the end of the data).
  Status fill(BitReader& reader);

  // The end of the real bytes that `reader` can see: padding excluded.
  const uint8_t* data_end(const BitReader& reader) const {
    return ended_ ? data_end_ : reader.end;
  }

  // Whether `reader` has taken bits from the padding: the stream is cut short.
  bool overran(const BitReader& reader) const {
    return ended_ && (reader.next - data_end_) * 8 > ptrdiff_t(reader.count);
  }

 private:
  static constexpr size_t CAPACITY = 16 * 1024;
  static constexpr size_t PADDING = 2 * BitReader::STEP_BYTES;

  ByteStream& source_;
  std::unique_ptr<uint8_t[]> data_;
  const uint8_t* data_end_ = nullptr;  // once the source has ended
  bool ended_ = false;
};

}  // namespace zelkon::zip::deflate64
