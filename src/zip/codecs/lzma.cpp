#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "zip/codecs/decoders.h"
#include "zip/codecs/library_decoder.h"
#include "zip/le_bytes.h"
#include "zip/codecs/lzma_step.h"

namespace zelkon::zip::codecs {

namespace {

// ZIP's header before the LZMA data: the encoder's version (2 bytes), the
// size of the properties (2 bytes, always 5), the properties (lc/lp/pb and
// the dictionary size).
constexpr size_t HEADER_SIZE = 9;
constexpr size_t PROPERTIES_SIZE = 5;

class LzmaDecoder : public LibraryDecoder {
 public:
  // Without an end marker the data simply stop, and liblzma, still waiting
  // for more, never reports an end: the declared size ends the stream.
  LzmaDecoder(ByteStream& input, bool end_marker, uint64_t uncompressed_size)
      : LibraryDecoder(input, "LZMA"), uncompressed_size_(uncompressed_size) {
    if (!end_marker) stop_after(uncompressed_size);
  }
  ~LzmaDecoder() override {
    lzma_end(&strm_);
    std::free(filter_.options);
  }

 private:
  Result<Progress> decode(std::span<const uint8_t> in, std::span<uint8_t> out,
                          bool last) override {
    if (header_size_ < HEADER_SIZE) return read_header(in);
    strm_.next_in = in.data();
    strm_.avail_in = in.size();
    strm_.next_out = out.data();
    strm_.avail_out = out.size();
    return lzma_step(strm_, in, out, last, method());
  }

  // Collects the header, which may arrive in pieces, then starts liblzma.
  Result<Progress> read_header(std::span<const uint8_t> in) {
    const size_t n = std::min(in.size(), HEADER_SIZE - header_size_);
    std::copy_n(in.begin(), n, header_.begin() + header_size_);
    header_size_ += n;
    if (header_size_ == HEADER_SIZE) {
      if (auto r = start(); !r) return fail(r.error());
    }
    return Progress{.used = n, .produced = 0, .ended = false};
  }

  Status start() {
    if (le16(header_, 2) != PROPERTIES_SIZE) return damaged();
    filter_.id = LZMA_FILTER_LZMA1;
    if (lzma_properties_decode(&filter_, nullptr, header_.data() + 4,
                               PROPERTIES_SIZE) != LZMA_OK) {
      return damaged();
    }
    // No match can reach back further than the output written so far, so a
    // dictionary larger than the entry only wastes memory; a hostile header
    // could ask for 4 GiB.
    auto* options = static_cast<lzma_options_lzma*>(filter_.options);
    options->dict_size = static_cast<uint32_t>(std::min<uint64_t>(
        options->dict_size,
        std::max<uint64_t>(uncompressed_size_, LZMA_DICT_SIZE_MIN)));
    const std::array<lzma_filter, 2> chain = {
        filter_, lzma_filter{LZMA_VLI_UNKNOWN, nullptr}};
    return check_lzma_status(lzma_raw_decoder(&strm_, chain.data()),
                             method());
  }

  uint64_t uncompressed_size_;
  std::array<uint8_t, HEADER_SIZE> header_{};
  size_t header_size_ = 0;
  lzma_filter filter_{LZMA_VLI_UNKNOWN, nullptr};
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<ByteStream> make_lzma_decoder(ByteStream& input,
                                              bool end_marker,
                                              uint64_t uncompressed_size) {
  return std::make_unique<LzmaDecoder>(input, end_marker, uncompressed_size);
}

}  // namespace zelkon::zip::codecs
