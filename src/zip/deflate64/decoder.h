// Decoder for ZIP method 9, Deflate64 ("enhanced deflate").
#pragma once

#include <memory>

#include "zip/stream.h"

namespace zelkon::zip::deflate64 {

// Decodes the raw Deflate64 stream read from `input`, which must outlive the
// decoder. Malformed data is an error from read(), never a crash.
std::unique_ptr<ByteStream> make_decoder(ByteStream& input);

}  // namespace zelkon::zip::deflate64
