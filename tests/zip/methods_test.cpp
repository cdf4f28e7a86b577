#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zip/archive.h"
#include "zip/methods.h"
#include "zip/zip_fixtures.h"
#include "support/memory_stream.h"

namespace zelkon::zip {
namespace {

using testing::MemoryStream;
using testing::read_file;
using testing::zip_fixture;

// The single entry of a method fixture, and its compressed bytes.
struct Compressed {
  Entry entry;
  std::string bytes;
};

Compressed compressed_payload(const std::string& fixture) {
  auto fd = fs::open(zip_fixture(fixture), O_RDONLY);
  auto archive = Archive::open(std::move(*fd));
  auto entry = archive->entry(0);
  const std::string file = read_file(zip_fixture(fixture));
  return {*entry, file.substr(entry->data_offset, entry->compressed_size)};
}

// Everything the decoder yields, or its first error. The input arrives in
// pieces of `step` bytes, smaller than any header.
Result<std::string> decode(const Entry& entry, const std::string& input,
                           size_t step = 4093) {
  MemoryStream stream(std::vector<uint8_t>(input.begin(), input.end()), step);
  auto decoder = make_decoder(entry.method, entry.flags,
                              entry.uncompressed_size, stream);
  if (!decoder) return fail(decoder.error());
  std::string out;
  std::vector<uint8_t> buffer(4096);
  for (;;) {
    auto n = (*decoder)->read(buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return out;
    out.append(reinterpret_cast<char*>(buffer.data()), *n);
  }
}

class Decoder : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { data_ = compressed_payload(GetParam()); }
  Compressed data_;
};

TEST_P(Decoder, FindsTheEndOfItsDataByItself) {
  for (const size_t step : {size_t{5}, size_t{65536}}) {
    auto whole = decode(data_.entry, data_.bytes, step);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_TRUE(*whole == read_file(zip_fixture("payload.bin")))
        << "in pieces of " << step;
  }
}

TEST_P(Decoder, CutDataAreAnErrorNotAnEnd) {
  for (const size_t keep : {size_t{0}, size_t{3}, data_.bytes.size() / 2}) {
    auto cut = decode(data_.entry, data_.bytes.substr(0, keep));
    EXPECT_FALSE(cut) << "kept " << keep << " bytes";
  }
  // A range coder's final flush byte can carry no information, so losing
  // only the last byte may still decode; it must never decode to other data.
  auto last_cut = decode(data_.entry, data_.bytes.substr(0, data_.bytes.size() - 1));
  if (last_cut) {
    EXPECT_TRUE(*last_cut == read_file(zip_fixture("payload.bin")));
  }
}

TEST_P(Decoder, GarbageIsAnError) {
  for (const char fill : {'\0', '\xff'}) {
    EXPECT_FALSE(decode(data_.entry, std::string(4096, fill)))
        << "filled with " << int(fill);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Decoder,
    ::testing::Values("method-deflate.zip", "method-deflate64.zip",
                      "method-bzip2.zip", "method-lzma-eos.zip",
                      "method-lzma-noeos.zip", "method-zstd.zip",
                      "method-zstd-frames.zip", "method-xz.zip",
                      "method-ppmd.zip"));

}  // namespace
}  // namespace zelkon::zip
