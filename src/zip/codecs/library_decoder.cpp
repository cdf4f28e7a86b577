#include "zip/codecs/library_decoder.h"

#include <algorithm>

#include "common/text.h"
#include "zip/data_error.h"

namespace zelkon::zip::codecs {

namespace {
// Calls in a row that neither consume nor produce before the data count as
// damaged. One such call can be legitimate (a library reporting that it has
// flushed); two in a row with input and room for output cannot.
constexpr int MAX_IDLE_CALLS = 2;
}  // namespace

Result<size_t> LibraryDecoder::read(std::span<uint8_t> buffer) {
  const size_t room = static_cast<size_t>(
      std::min<uint64_t>({buffer.size(), MAX_PIECE, remaining_}));
  if (remaining_ == 0) ended_ = true;
  size_t produced = 0;
  while (produced == 0 && !ended_ && room > 0) {
    if (auto r = input_.refill(); !r) return fail(r.error());
    const std::span<const uint8_t> in(input_.data(),
                                      std::min(input_.available(), MAX_PIECE));
    auto progress = decode(in, buffer.first(room), input_.ended());
    if (!progress) return fail(progress.error());
    input_.consume(progress->used);
    produced = progress->produced;
    ended_ = progress->ended;
    if (progress->used > 0 || produced > 0 || ended_) {
      idle_calls_ = 0;
    } else if (input_.ended()) {
      return fail(data_end_too_early(method_));
    } else if (++idle_calls_ >= MAX_IDLE_CALLS) {
      return damaged();
    }
  }
  remaining_ -= produced;
  return produced;
}

std::unexpected<Error> fail_damaged(const char* method) {
  return fail(damaged_data(method));
}

std::unexpected<Error> fail_out_of_memory(const char* method) {
  return fail(cat("out of memory for ", method, " decoding"));
}

}  // namespace zelkon::zip::codecs
