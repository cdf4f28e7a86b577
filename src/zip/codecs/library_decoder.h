// The loop shared by decoders that wrap a compression library: keep a fixed
// input buffer filled, hand it and the caller's buffer to the library, and
// turn a library that cannot go on into an error instead of a spin.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "zip/codecs/input_buffer.h"
#include "zip/stream.h"

namespace zelkon::zip::codecs {

// "invalid Zip archive: damaged {method} data".
std::unexpected<Error> fail_damaged(const char* method);
// "out of memory for {method} decoding".
std::unexpected<Error> fail_out_of_memory(const char* method);

// What one library call did.
struct DecodeProgress {
  size_t used = 0;      // bytes of the input consumed
  size_t produced = 0;  // bytes of output written
  bool ended = false;   // the compressed stream is complete
};

class LibraryDecoder : public ByteStream {
 public:
  // `method` names the method in messages ("Deflate", "XZ").
  LibraryDecoder(ByteStream& input, const char* method)
      : input_(input), method_(method) {}

  Result<size_t> read(std::span<uint8_t> buffer) final;

 protected:
  using Progress = DecodeProgress;

  // One library call over `in` and `out`; `last` says that `in` holds the
  // rest of the input. `out` is never empty.
  virtual Result<Progress> decode(std::span<const uint8_t> in,
                                  std::span<uint8_t> out, bool last) = 0;

  // Ends the stream after `limit` bytes of output, for formats that do not
  // mark their own end.
  void stop_after(uint64_t limit) { remaining_ = limit; }

  const char* method() const { return method_; }
  std::unexpected<Error> damaged() const { return fail_damaged(method_); }
  std::unexpected<Error> out_of_memory() const {
    return fail_out_of_memory(method_);
  }

  // The largest piece one call is given, small enough for the 32-bit
  // lengths of the C libraries.
  static constexpr size_t MAX_PIECE = 1u << 30;

 private:
  InputBuffer input_;
  const char* method_;
  uint64_t remaining_ = std::numeric_limits<uint64_t>::max();
  bool ended_ = false;
  int idle_calls_ = 0;
};

}  // namespace zelkon::zip::codecs
