/*
 * Runs liblzma for its decoders and turns its status codes into errors. Each lzma_step() points
 * the stream at the caller's buffers, makes one lzma_code() call and derives the progress from
 * what remains.
 */
#include "zip/codecs/lzma_step.h"

#include "common/text.h"

namespace zelkon::zip::codecs {

Status check_lzma_status(lzma_ret status, const char* method) {
  switch (status) {
    case LZMA_OK:
    // The end of the stream is success here; lzma_step() tests for it separately to set `ended`.
    case LZMA_STREAM_END:
      return {};
    case LZMA_MEM_ERROR:
      return fail_out_of_memory(method);
    case LZMA_MEMLIMIT_ERROR:
      return fail(cat("unsupported Zip archive: ", method,
                      " data need more memory than allowed"));
    default:
      return fail_damaged(method);
  }
}

Result<DecodeProgress> lzma_step(lzma_stream& strm,
                                           std::span<const uint8_t> in,
                                           std::span<uint8_t> out, bool last,
                                           const char* method) {
  strm.next_in = in.data();
  strm.avail_in = in.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  // liblzma rejects a return to LZMA_RUN after LZMA_FINISH; `last` stays true once the input has
  // ended, so the action never goes back.
  const lzma_ret status = lzma_code(&strm, last ? LZMA_FINISH : LZMA_RUN);
  // No progress: the shared loop decides whether that is a short input.
  if (status == LZMA_BUF_ERROR) return DecodeProgress{};
  if (auto r = check_lzma_status(status, method); !r) return fail(r.error());
  return DecodeProgress{.used = in.size() - strm.avail_in,
                                  .produced = out.size() - strm.avail_out,
                                  .ended = status == LZMA_STREAM_END};
}

}  // namespace zelkon::zip::codecs
