// Decoders for the compression methods that a general-purpose library
// provides. Each reads the raw compressed data from `input`, which must
// outlive it; malformed data is an error from read(), never a crash, and
// memory stays within what the method's own parameters (bounded as noted)
// need.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/stream.h"

namespace zelkon::zip::codecs {

// Method 8: raw Deflate (32 KiB window).
std::unique_ptr<ByteStream> make_inflate_decoder(ByteStream& input);

// Method 12: one bzip2 stream (at most 900 kB blocks).
std::unique_ptr<ByteStream> make_bzip2_decoder(ByteStream& input);

// Method 14: ZIP's LZMA, a 4-byte header and the 5 property bytes, then the
// LZMA data. With `end_marker` the data end with an end-of-stream marker;
// without it they end after `uncompressed_size` bytes. The dictionary is
// never larger than `uncompressed_size` needs.
std::unique_ptr<ByteStream> make_lzma_decoder(ByteStream& input,
                                              bool end_marker,
                                              uint64_t uncompressed_size);

// Method 93: Zstandard frames, with windows of at most 2^ZSTD_WINDOW_LOG_MAX.
inline constexpr int ZSTD_WINDOW_LOG_MAX = 27;
std::unique_ptr<ByteStream> make_zstd_decoder(ByteStream& input);

// Method 95: one .xz stream, in at most XZ_MEMORY_LIMIT bytes of decoder
// state.
inline constexpr uint64_t XZ_MEMORY_LIMIT = 128u << 20;
std::unique_ptr<ByteStream> make_xz_decoder(ByteStream& input);

}  // namespace zelkon::zip::codecs
