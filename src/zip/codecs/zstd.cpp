#include <zstd.h>
#include <zstd_errors.h>

#include "zip/codecs/decoders.h"
#include "zip/codecs/library_decoder.h"

namespace zelkon::zip::codecs {

namespace {

class ZstdDecoder : public LibraryDecoder {
 public:
  explicit ZstdDecoder(ByteStream& input)
      : LibraryDecoder(input, "Zstandard"), dctx_(ZSTD_createDCtx()) {
    // The frame header names its window size; without this cap a few
    // hostile bytes could make the decoder allocate gigabytes.
    if (dctx_) {
      ZSTD_DCtx_setParameter(dctx_, ZSTD_d_windowLogMax, ZSTD_WINDOW_LOG_MAX);
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(dctx_); }

 private:
  Result<Progress> decode(std::span<const uint8_t> in, std::span<uint8_t> out,
                          bool last) override {
    if (!dctx_) return out_of_memory();
    // The data may hold several frames; they end where the input ends
    // between two of them.
    if (in.empty() && last && between_frames_) return Progress{.ended = true};
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const size_t hint = ZSTD_decompressStream(dctx_, &output, &input);
    if (ZSTD_isError(hint)) {
      if (ZSTD_getErrorCode(hint) == ZSTD_error_frameParameter_windowTooLarge) {
        return fail(
            "unsupported Zip archive: Zstandard window larger than allowed");
      }
      if (ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation) {
        return out_of_memory();
      }
      return damaged();
    }
    // 0: the frame is complete and all of its output delivered.
    between_frames_ = hint == 0;
    return Progress{.used = input.pos, .produced = output.pos};
  }

  ZSTD_DCtx* dctx_;
  bool between_frames_ = false;
};

}  // namespace

std::unique_ptr<ByteStream> make_zstd_decoder(ByteStream& input) {
  return std::make_unique<ZstdDecoder>(input);
}

}  // namespace zelkon::zip::codecs
