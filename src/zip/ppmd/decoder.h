// Decoder for ZIP method 98, PPMd variant I revision 1.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/stream.h"

namespace zelkon::zip::ppmd {

// Reads the 2-byte parameter header (model order, memory size, restoration
// method) from `input` and returns a decoder yielding `uncompressed_size`
// bytes. `input` must outlive the decoder. Bad parameters are an error here;
// malformed data is an error from read(), never a crash.
Result<std::unique_ptr<ByteStream>> make_decoder(
    ByteStream& input, uint64_t uncompressed_size);

}  // namespace zelkon::zip::ppmd
