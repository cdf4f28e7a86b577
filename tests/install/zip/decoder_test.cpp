/*
 * Runs each compression method's decoder over raw compressed bytes held in memory, without the
 * archive's own data stream around it. compressed_payload cuts those bytes out of a fixture,
 * decode feeds them through a MemoryStream into make_decoder's result, and the parameterized tests
 * compare the output with a known payload or expect an error for damaged input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "install/zip/archive.h"
#include "install/zip/methods.h"
#include "install/zip/zip_fixtures.h"

namespace zelkon::zip {
namespace {

using testing::read_file;
using testing::zip_fixture;

class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> read(std::span<uint8_t> buffer) override {
    // Clamped to what is left, so a read at the end returns 0, which is how a ByteStream signals
    // its end.
    const size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, buffer.data());
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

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
  // data_offset counts from the start of the archive file, so the slice holds the compressed data
  // without the headers.
  return {*entry, file.substr(entry->data_offset, entry->compressed_size)};
}

// Everything the decoder yields, or its first error.
Result<std::string> decode(const Entry& entry, std::string input) {
  // Declared before the decoder that reads from it, and so destroyed after it.
  MemoryStream stream(std::move(input));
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
  void SetUp() override {
    data_ = compressed_payload(GetParam());
    auto whole = decode(data_.entry, data_.bytes);
    // Only a method reported as not available skips the tests; another failure is left for the
    // test bodies to report.
    if (!whole && whole.error().message.find("is not available yet") !=
                      std::string::npos) {
      GTEST_SKIP() << whole.error().message;
    }
  }
  Compressed data_;
};

TEST_P(Decoder, FindsTheEndOfItsDataByItself) {
  auto whole = decode(data_.entry, data_.bytes);
  ASSERT_TRUE(whole) << whole.error().message;
  // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary payload.
  EXPECT_TRUE(*whole == read_file(zip_fixture("payload.bin")));
}

TEST_P(Decoder, CutDataAreAnErrorNotAnEnd) {
  // Cuts at nothing, within the first bytes, halfway, and one byte short of complete.
  for (const size_t keep : {size_t{0}, size_t{3}, data_.bytes.size() / 2,
                            data_.bytes.size() - 1}) {
    auto cut = decode(data_.entry, data_.bytes.substr(0, keep));
    EXPECT_FALSE(cut) << "kept " << keep << " bytes";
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
