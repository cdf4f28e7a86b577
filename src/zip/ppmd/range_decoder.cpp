#include "zip/ppmd/range_decoder.h"

#include "zip/data_error.h"

namespace zelkon::zip::ppmd {

RangeDecoder::RangeDecoder(ByteStream& input)
    : input_(input), buffer_(std::make_unique<uint8_t[]>(BUFFER_SIZE)) {}

Status RangeDecoder::start() {
  for (int i = 0; i < 4; ++i) code_ = code_ << 8 | next_byte();
  if (failed()) return std::unexpected(error());
  // The encoder's code always lies below low + range = 0xFFFFFFFF.
  if (code_ == 0xFFFFFFFF) return fail(damaged_data("PPMd"));
  return {};
}

// The coded data end with the bytes that let the decoder settle its last
// symbol, so a decoder that needs more has been given truncated data.
uint8_t RangeDecoder::refill() {
  if (failed_) return 0;
  Result<size_t> got = input_.read({buffer_.get(), BUFFER_SIZE});
  if (!got || *got == 0) {
    failed_ = true;
    if (!got) input_error_ = std::move(got.error());
    return 0;
  }
  next_ = buffer_.get();
  end_ = next_ + *got;
  return *next_++;
}

Error RangeDecoder::error() const {
  if (input_error_) return *input_error_;
  if (failed_) return data_end_too_early("PPMd");
  return damaged_data("PPMd");
}

}  // namespace zelkon::zip::ppmd
