// The compressed side of a library-backed decoder: a fixed buffer refilled
// from the underlying stream whenever the library has used it up.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zip/stream.h"

namespace zelkon::zip::codecs {

class InputBuffer {
 public:
  explicit InputBuffer(ByteStream& input) : input_(input) {}

  // Reads more when everything read so far has been consumed. After it
  // succeeds, available() == 0 means the input has ended.
  Status refill() {
    if (begin_ != end_ || ended_) return {};
    auto n = input_.read(bytes_);
    if (!n) return fail(n.error());
    begin_ = 0;
    end_ = *n;
    ended_ = *n == 0;
    return {};
  }

  const uint8_t* data() const { return bytes_.data() + begin_; }
  size_t available() const { return end_ - begin_; }
  // Marks the first `n` available bytes as used.
  void consume(size_t n) { begin_ += n; }
  bool ended() const { return ended_; }

 private:
  ByteStream& input_;
  std::array<uint8_t, 65536> bytes_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace zelkon::zip::codecs
