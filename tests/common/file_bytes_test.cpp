#include "common/file_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zelkon {
namespace {

constexpr size_t LARGE = file_bytes_detail::LARGE;

char pattern(size_t i) { return static_cast<char>('a' + i * 7 % 26); }

FileBytes patterned(size_t size) {
  FileBytes bytes;
  for (size_t i = 0; i < size; ++i) bytes.push_back(pattern(i));
  return bytes;
}

bool holds_pattern(const FileBytes& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != pattern(i)) return false;
  }
  return true;
}

// Sizes on both sides of the point where buffers are mapped on their own,
// grown, copied and shrunk: every byte must survive each move.
TEST(FileBytes, KeepsEveryByteAcrossTheLargeBufferThreshold) {
  for (const size_t size : {LARGE / 2, LARGE - 1, LARGE, LARGE + 1, 3 * LARGE + 12345}) {
    SCOPED_TRACE(size);
    FileBytes bytes = patterned(size);
    ASSERT_TRUE(holds_pattern(bytes));
    const FileBytes copy = bytes;
    EXPECT_TRUE(holds_pattern(copy));
    bytes.resize(size / 3);
    bytes.shrink_to_fit();
    EXPECT_TRUE(holds_pattern(bytes));
    bytes.replace(0, 0, "");
    EXPECT_EQ(bytes.size(), size / 3);
  }
}

TEST(FileBytes, LargeBuffersStartOnAHugePageBoundary) {
  FileBytes bytes(LARGE + 1, 'x');
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % (size_t{2} << 20), 0u);
  // A small one comes from the usual allocator; nothing is promised of it.
  FileBytes small(100, 'y');
  EXPECT_EQ(small, FileBytes(100, 'y'));
}

}  // namespace
}  // namespace zelkon
