#include "common/system_library.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <nettle/sha2.h>
#include <utf8proc.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

namespace zelkon {
namespace {

// Each library loads, and the functions zelkon defines in its name reach
// that library's own: each answers as the library does (a function bound
// to the wrong name would answer otherwise, or not return).
TEST(SystemLibrary, EachLoadsAndItsFunctionsAnswerAsTheLibraryDoes) {
  for (SystemLibrary library : {SystemLibrary::ZLIB, SystemLibrary::BZIP2, SystemLibrary::LZMA,
                                SystemLibrary::ZSTD, SystemLibrary::NETTLE,
                                SystemLibrary::UTF8PROC}) {
    const Status loaded = load_library(library);
    EXPECT_TRUE(loaded) << loaded.error().message;
  }

  const char* digits = "123456789";
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(digits), 9), 0xCBF43926u);

  sha256_ctx sha;
  sha256_init(&sha);
  sha256_update(&sha, 3, reinterpret_cast<const uint8_t*>("abc"));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&sha, sizeof digest, digest);
  const uint8_t expected[4] = {0xba, 0x78, 0x16, 0xbf};
  EXPECT_EQ(std::memcmp(digest, expected, sizeof expected), 0);

  EXPECT_EQ(utf8proc_tolower(0x0130), 0x0069);
  EXPECT_EQ(utf8proc_category(0x03A3), UTF8PROC_CATEGORY_LU);

  bz_stream bz{};
  EXPECT_EQ(BZ2_bzDecompressInit(&bz, 0, 0), BZ_OK);
  EXPECT_EQ(BZ2_bzDecompressEnd(&bz), BZ_OK);

  lzma_stream xz = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_stream_decoder(&xz, UINT64_MAX, 0), LZMA_OK);
  lzma_end(&xz);

  EXPECT_FALSE(ZSTD_isError(0));
  EXPECT_TRUE(ZSTD_isError(static_cast<size_t>(-1)));
}

}  // namespace
}  // namespace zelkon
