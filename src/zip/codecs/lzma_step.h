// What the two liblzma-backed decoders (LZMA and XZ) share.
#pragma once

#include <lzma.h>

#include <span>

#include "zip/codecs/library_decoder.h"

namespace zelkon::zip::codecs {

// A liblzma status as an error for `method`, or success.
Status check_lzma_status(lzma_ret status, const char* method);

// One lzma_code() call over `in` and `out`, finishing when `last`.
Result<DecodeProgress> lzma_step(lzma_stream& strm,
                                           std::span<const uint8_t> in,
                                           std::span<uint8_t> out, bool last,
                                           const char* method);

}  // namespace zelkon::zip::codecs
