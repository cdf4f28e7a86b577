// The carry-less range decoder of PPMd variant I (Subbotin's coder): 32-bit
// low, range and code, renormalised a byte at a time whenever the top byte
// of the interval is settled or the range falls below 2^15.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "zip/stream.h"

namespace zelkon::zip::ppmd {

class RangeDecoder {
 public:
  explicit RangeDecoder(ByteStream& input);

  // Reads the first four bytes of the coded data.
  Status start();

  // Narrows the range to units of 1/`total` and returns the unit the code
  // lies in; a result >= `total` means the data are damaged.
  uint32_t threshold(uint32_t total) {
    if (total == 0 || (range_ /= total) == 0) [[unlikely]] {
      damaged_ = true;
      range_ = 1;  // keeps the arithmetic defined until the caller stops
      return total;
    }
    return code_ / range_;
  }
  // Takes the subrange [start, start + size) of the last threshold's units.
  void decode(uint32_t start, uint32_t size) {
    if (size == 0) [[unlikely]] {  // an empty range would never renormalise
      damaged_ = true;
      size = 1;
    }
    low_ += start * range_;
    code_ -= start * range_;
    range_ *= size;
    normalize();
  }
  // Decodes one binary choice whose first branch has probability
  // `probability` / 2^14; true for the first branch.
  bool decode_first(uint32_t probability) {
    const uint32_t first = (range_ >> 14) * probability;
    if (code_ < first) {
      range_ = first;
      normalize();
      return true;
    }
    low_ += first;
    code_ -= first;
    range_ = (range_ & ~uint32_t{0x3FFF}) - first;
    normalize();
    return false;
  }

  // Set when the input failed or ended before the coded data did, or the
  // data asked for an impossible range.
  bool failed() const { return failed_ || damaged_; }
  // Why it failed. REQUIRES: failed().
  Error error() const;

 private:
  void normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= TOP) {
        if (range_ >= BOTTOM) return;
        range_ = (0 - low_) & (BOTTOM - 1);
      }
      code_ = code_ << 8 | next_byte();
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  uint8_t next_byte() {
    if (next_ != end_) [[likely]]
      return *next_++;
    return refill();
  }
  uint8_t refill();

  static constexpr uint32_t TOP = 1u << 24;
  static constexpr uint32_t BOTTOM = 1u << 15;
  static constexpr size_t BUFFER_SIZE = 1 << 16;

  ByteStream& input_;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* next_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool failed_ = false;
  bool damaged_ = false;
  std::optional<Error> input_error_;

  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0xFFFFFFFF;
};

}  // namespace zelkon::zip::ppmd
