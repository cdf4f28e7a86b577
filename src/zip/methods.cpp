/*
 * Maps a ZIP method number to the decoder that undoes it. is_supported_method must be asked first,
 * since make_decoder returns null both for stored data and for a number it does not know. Each
 * decoder reads from the caller's input stream; only LZMA and PPMd are also given the uncompressed
 * size.
 */
#include "zip/methods.h"

#include "zip/codecs/decoders.h"
#include "zip/deflate64/decoder.h"
#include "zip/ppmd/decoder.h"

namespace zelkon::zip {

namespace {
// General-purpose bit 1 under method 14: the data end with an end marker.
constexpr uint16_t LZMA_END_MARKER_FLAG = 1u << 1;

}  // namespace

bool is_supported_method(uint16_t method) {
  switch (method) {
    case STORED:
    case DEFLATE:
    case DEFLATE64:
    case BZIP2:
    case LZMA:
    case ZSTANDARD:
    case XZ:
    case PPMD:
      return true;
    // AES_ENCRYPTED (99) lands here too: it is in the enum but has no decoder.
    default:
      return false;
  }
}

Result<std::unique_ptr<ByteStream>> make_decoder(uint16_t method,
                                                 uint16_t flags,
                                                 uint64_t uncompressed_size,
                                                 ByteStream& input) {
  switch (method) {
    case DEFLATE:
      return codecs::make_inflate_decoder(input);
    case DEFLATE64:
      return deflate64::make_decoder(input);
    case BZIP2:
      return codecs::make_bzip2_decoder(input);
    case LZMA:
      return codecs::make_lzma_decoder(input, flags & LZMA_END_MARKER_FLAG,
                               uncompressed_size);
    case ZSTANDARD:
      return codecs::make_zstd_decoder(input);
    case XZ:
      return codecs::make_xz_decoder(input);
    case PPMD:
      return ppmd::make_decoder(input, uncompressed_size);
    default:
      // The Result still counts as a success, so callers must test the pointer separately.
      return nullptr;
  }
}

}  // namespace zelkon::zip
