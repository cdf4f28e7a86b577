/*
 * Decodes a PPMd entry symbol by symbol behind the ByteStream interface. make_decoder reads the
 * two parameter bytes up front; the input after them is left to the range decoder, which feeds the
 * model. The first read that wants data reserves the model's memory and starts both, and later
 * reads take symbols until the declared size is reached. The first error is kept and returned by
 * every read after it.
 */
#include "zip/ppmd/decoder.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "zip/data_error.h"
#include "zip/ppmd/model.h"
#include "zip/ppmd/range_decoder.h"

namespace zelkon::zip::ppmd {

namespace {

struct PpmdParameters {
  unsigned order;
  uint32_t memory_mib;
  ppmd::Restore restore;
};

// The 16-bit little-endian word that starts the entry's data.
Result<PpmdParameters> parse_parameters(uint32_t word) {
  // For example, the word 0x1F75 gives order 5 + 1 = 6, memory 0xF7 + 1 = 247 + 1 = 248 MiB and
  // restore method 1.
  const unsigned order = (word & 0xF) + 1;
  const uint32_t memory_mib = ((word >> 4) & 0xFF) + 1;
  const unsigned restore = word >> 12;
  // Method 2 (freeze the model once its memory is full) is an optional part
  // of the format, not supported here.
  if (order < 2 || restore > 1) return fail("unsupported Zip archive: PPMd parameters not supported");
  return PpmdParameters{order, memory_mib, static_cast<ppmd::Restore>(restore)};
}

Status read_exactly(ByteStream& input, std::span<uint8_t> buffer) {
  while (!buffer.empty()) {
    Result<size_t> got = input.read(buffer);
    if (!got) return std::unexpected(std::move(got.error()));
    // Zero bytes means the input has ended; without this check a header cut short would loop
    // forever.
    if (*got == 0) return fail(data_end_too_early("PPMd"));
    buffer = buffer.subspan(*got);
  }
  return {};
}

class PpmdDecoder final : public ByteStream {
 public:
  PpmdDecoder(ByteStream& input, PpmdParameters parameters, uint64_t size)
      : range_(input), model_(range_), parameters_(parameters), left_(size) {}

  Result<size_t> read(std::span<uint8_t> buffer) override {
    if (error_) return fail(*error_);
    // Capped at the bytes still owed, so once left_ is 0 a read returns 0 without asking the model
    // for an end mark.
    const size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(buffer.size(), left_));
    if (wanted == 0) return 0;
    if (!started_) {
      if (Status started = start(); !started) return stop(started.error());
    }
    for (size_t i = 0; i < wanted; ++i) {
      const int symbol = model_.decode_symbol();
      if (symbol < 0 || range_.failed() || model_.corrupt()) [[unlikely]]
        return stop(error_for(symbol));
      buffer[i] = static_cast<uint8_t>(symbol);
    }
    left_ -= wanted;
    return wanted;
  }

 private:
  // The model's memory is only taken once there is something to decode.
  Status start() {
    // At most 256 << 20 = 2^28, which fits in 32 bits.
    const uint32_t bytes = parameters_.memory_mib << 20;
    if (!model_.reserve(bytes))
      return fail(cat("cannot allocate ", parameters_.memory_mib,
                      " MiB for the PPMd model"));
    if (Status ready = range_.start(); !ready) return ready;
    model_.start(parameters_.order, parameters_.restore);
    started_ = true;
    return {};
  }

  Error error_for(int symbol) const {
    // A range decoder failure is reported first, since it can be the cause of a bad symbol. An end
    // mark from a sound model means the data stopped while bytes were still owed.
    if (range_.failed()) return range_.error();
    if (symbol == ppmd::Model::END_MARK && !model_.corrupt())
      return data_end_too_early("PPMd");
    return damaged_data("PPMd");
  }

  std::unexpected<Error> stop(Error error) {
    error_ = error;
    return fail(std::move(error));
  }

  // Must stay declared before model_, whose constructor takes it.
  ppmd::RangeDecoder range_;
  ppmd::Model model_;
  PpmdParameters parameters_;
  uint64_t left_;
  bool started_ = false;
  std::optional<Error> error_;
};

}  // namespace

Result<std::unique_ptr<ByteStream>> make_decoder(
    ByteStream& input, uint64_t uncompressed_size) {
  uint8_t header[2];
  if (Status read = read_exactly(input, header); !read)
    return std::unexpected(read.error());
  Result<PpmdParameters> parameters = parse_parameters(header[0] | header[1] << 8);
  if (!parameters) return std::unexpected(parameters.error());
  return std::make_unique<PpmdDecoder>(input, *parameters, uncompressed_size);
}

}  // namespace zelkon::zip::ppmd
