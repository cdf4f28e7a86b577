// The compression methods the reader decodes, by their APPNOTE numbers.
#pragma once

#include <cstdint>
#include <memory>

#include "common/error.h"
#include "zip/stream.h"

namespace zelkon::zip {

enum Method : uint16_t {
  STORED = 0,
  DEFLATE = 8,
  DEFLATE64 = 9,
  BZIP2 = 12,
  LZMA = 14,
  ZSTANDARD = 93,
  XZ = 95,
  PPMD = 98,
  AES_ENCRYPTED = 99,
};

bool is_supported_method(uint16_t method);

// The decoder for `method` over the compressed data in `input`, which must
// outlive it; `flags` are the entry's general-purpose bits. Stored data need
// no decoder: the result is null for them.
// REQUIRES: is_supported_method(method).
Result<std::unique_ptr<ByteStream>> make_decoder(uint16_t method,
                                                 uint16_t flags,
                                                 uint64_t uncompressed_size,
                                                 ByteStream& input);

}  // namespace zelkon::zip
