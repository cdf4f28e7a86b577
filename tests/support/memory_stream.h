// A ByteStream over bytes in memory, for feeding decoders in tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "zip/stream.h"

namespace zelkon::testing {

class MemoryStream : public zip::ByteStream {
 public:
  // Hands out at most `step` bytes per read, to show that a reader copes
  // with a source that trickles.
  explicit MemoryStream(std::vector<uint8_t> bytes,
                        size_t step = std::numeric_limits<size_t>::max())
      : bytes_(std::move(bytes)), step_(step) {}

  Result<size_t> read(std::span<uint8_t> buffer) override {
    size_t n = std::min({buffer.size(), bytes_.size() - pos_, step_});
    std::copy_n(bytes_.begin() + pos_, n, buffer.begin());
    pos_ += n;
    return n;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t step_;
  size_t pos_ = 0;
};

}  // namespace zelkon::testing
