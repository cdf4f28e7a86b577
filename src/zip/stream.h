// Pull-based byte streams: the compressed data of an archive entry, and the
// decoders layered over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/error.h"

namespace zelkon::zip {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `buffer.size()` bytes into `buffer` and returns how many.
  // Returns 0 only at the end of the stream (or for an empty buffer).
  virtual Result<size_t> read(std::span<uint8_t> buffer) = 0;
};

}  // namespace zelkon::zip
