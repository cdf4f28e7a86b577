#include <gtest/gtest.h>

#include <string>

#include "common/fs.h"
#include "support/temp_dir.h"

namespace zelkon {
namespace {

// A file may hold more than its size said when it was opened: one that
// grew, or one the system gives no size for. Every byte must be read.
TEST(ReadFile, ReadsPastTheSizeTheFileClaimed) {
  // /proc gives its files a size of 0.
  auto status = fs::read_file("/proc/self/status");
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->starts_with("Name:")) << *status;
  EXPECT_TRUE(status->ends_with("\n"));
  EXPECT_GT(status->size(), 200u);

  auto large = fs::read_large_file("/proc/self/status");
  ASSERT_TRUE(large);
  EXPECT_TRUE(large->starts_with("Name:"));
  EXPECT_TRUE(large->ends_with("\n"));
}

TEST(ReadFile, ReadsARegularFileWhole) {
  testing::TempDir dir;
  const std::string path = dir / "f";
  const std::string text(100000, 'z');
  testing::write_file(path, text);
  EXPECT_EQ(*fs::read_file(path), text);
  EXPECT_TRUE(std::string_view(*fs::read_large_file(path)) == text);
  testing::write_file(path, "");
  EXPECT_EQ(*fs::read_file(path), "");
}

}  // namespace
}  // namespace zelkon
