#include "install/copy_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "install/digest.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"

namespace zelkon {
namespace {

using testing::make_fifo;
using testing::make_socket;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Pins the umask so that "default mode" has one value in the checks.
class CopyTree : public ::testing::Test {
 protected:
  void SetUp() override { saved_umask_ = ::umask(022); }
  void TearDown() override { ::umask(saved_umask_); }

  TempDir tmp_;
  const std::string src_ = tmp_ / "src";
  const std::string dst_ = tmp_ / "dst";

 private:
  mode_t saved_umask_ = 0;
};

TEST_F(CopyTree, CopiesContentsFileModesAndDefaultDirectoryModes) {
  write_file(src_ + "/manifest.json", "{}");
  write_file(src_ + "/bin/run", "#!/bin/sh\n");
  write_file(src_ + "/bin/secret", "s");
  write_file(src_ + "/deep/er/still/empty.txt", "");
  std::filesystem::create_directories(src_ + "/hollow");
  ASSERT_EQ(::chmod((src_ + "/bin/run").c_str(), 04751), 0);
  ASSERT_EQ(::chmod((src_ + "/bin/secret").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((src_ + "/bin").c_str(), 0700), 0);

  ASSERT_TRUE(copy_tree(src_, dst_));

  EXPECT_EQ(read_file(dst_ + "/manifest.json"), "{}");
  EXPECT_EQ(read_file(dst_ + "/bin/run"), "#!/bin/sh\n");
  EXPECT_EQ(read_file(dst_ + "/deep/er/still/empty.txt"), "");
  EXPECT_TRUE(std::filesystem::is_directory(dst_ + "/hollow"));
  // The owner is not copied, so neither is set-user-ID.
  EXPECT_EQ(mode_of(dst_ + "/bin/run"), 0751u);
  EXPECT_EQ(mode_of(dst_ + "/bin/secret"), 0600u);
  EXPECT_EQ(mode_of(dst_ + "/manifest.json"), 0644u);
  EXPECT_EQ(mode_of(dst_ + "/bin"), 0755u);
}

TEST_F(CopyTree, LargeFileIsCopiedIntact) {
  std::string big(3 * 1024 * 1024 + 11, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  write_file(src_ + "/big.bin", big);
  ASSERT_TRUE(copy_tree(src_, dst_));
  EXPECT_EQ(read_file(dst_ + "/big.bin"), big);
}

TEST_F(CopyTree, ExistingEmptyDestinationIsAccepted) {
  write_file(src_ + "/a/f", "x");
  std::filesystem::create_directories(dst_);
  ASSERT_TRUE(copy_tree(src_, dst_));
  EXPECT_EQ(read_file(dst_ + "/a/f"), "x");
}

TEST_F(CopyTree, SymlinkAnywhereInTheTreeIsRefused) {
  const std::pair<const char*, const char*> links[] = {
      {"gone", "dangling"},
      {"../manifest.json", "to_file"},
      {"..", "to_dir"},
  };
  for (const auto& [target, name] : links) {
    SCOPED_TRACE(name);
    TempDir tmp;
    write_file(tmp / "src/manifest.json", "{}");
    std::filesystem::create_directories(tmp / "src/sub");
    ASSERT_EQ(::symlink(target, (tmp / "src/sub/" + name).c_str()), 0);
    auto copied = copy_tree(tmp / "src", tmp / "dst");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message,
              "widget directory contains a symlink: " + tmp / "src/sub/" + name);
  }
}

TEST_F(CopyTree, LinkAsRootIsRefusedBeforeAnythingIsCreated) {
  write_file(src_ + "/manifest.json", "{}");
  const std::string link = tmp_ / "link";
  ASSERT_EQ(::symlink(src_.c_str(), link.c_str()), 0);
  auto copied = copy_tree(link, tmp_ / "out/dst");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "widget directory contains a symlink: " + link);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "out"));
}

// A FIFO with no writer would block a plain open forever; the copy must
// refuse it at once.
TEST_F(CopyTree, SpecialFilesAreRefusedWithTheirPath) {
  const std::pair<const char*, std::function<void(const std::string&)>>
      kinds[] = {{"fifo", make_fifo}, {"socket", make_socket}};
  for (const auto& [name, make] : kinds) {
    SCOPED_TRACE(name);
    TempDir tmp;
    std::filesystem::create_directories(tmp / "src");
    make(tmp / "src/special");
    auto copied = copy_tree(tmp / "src", tmp / "dst");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message,
              "widget directory contains a special file: " +
                  (tmp / "src/special"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "dst/special"));
  }
}

// A copy into a directory below its own source would walk into its own
// growing copy: install's scratch directory with TMPDIR inside the widget.
TEST_F(CopyTree, DestinationInsideTheSourceIsRefusedBeforeCopying) {
  write_file(src_ + "/manifest.json", "{}");
  const std::string inside = src_ + "/tmp/scratch/widget";
  std::filesystem::create_directories(inside);
  for (const std::string& destination : {inside, src_}) {
    SCOPED_TRACE(destination);
    auto copied = copy_tree(src_, destination);
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message,
              "cannot copy " + src_ + " into " + destination +
                  ", which lies inside it: the temporary directory (TMPDIR) "
                  "must be outside the widget directory");
  }
  EXPECT_TRUE(std::filesystem::is_empty(inside));
  // Beside the source, not inside it, is no reason to refuse.
  EXPECT_TRUE(copy_tree(src_ + "/tmp", tmp_ / "beside"));
}

TEST_F(CopyTree, WalkerErrorNamesThePath) {
  auto copied = copy_tree(tmp_ / "missing", dst_);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message,
            "IO error for operation on " + (tmp_ / "missing") +
                ": No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dst_));
}

TEST_F(CopyTree, DestinationThatCannotBeCreatedFailsWithTheSystemError) {
  write_file(src_ + "/f", "x");
  write_file(tmp_ / "plain", "not a directory");
  auto copied = copy_tree(src_, tmp_ / "plain/dst");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "Not a directory (os error 20)");
}

// A link already at a target's place is not written through.
TEST_F(CopyTree, LinkInTheDestinationIsNotFollowed) {
  write_file(src_ + "/f", "new");
  write_file(tmp_ / "outside", "old");
  std::filesystem::create_directories(dst_);
  ASSERT_EQ(::symlink((tmp_ / "outside").c_str(), (dst_ + "/f").c_str()), 0);
  EXPECT_FALSE(copy_tree(src_, dst_));
  EXPECT_EQ(read_file(tmp_ / "outside"), "old");
}

TEST_F(CopyTree, DigestTakenWhileCopyingEqualsDigestOfTheCopy) {
  write_file(src_ + "/a.txt", "3");
  write_file(src_ + "/a-b", "2");
  write_file(src_ + "/a/b", "1");
  write_file(src_ + "/a/c/d", "");
  write_file(src_ + "/\xff\xfe", "odd name");
  write_file(src_ + "/big", std::string(600 * 1024, 'q'));
  std::filesystem::create_directories(src_ + "/hollow");

  auto during = copy_tree_with_digest(src_, dst_);
  ASSERT_TRUE(during) << during.error().message;
  auto after = digest(dst_);
  ASSERT_TRUE(after);
  EXPECT_EQ(*during, *after);
  EXPECT_EQ(read_file(dst_ + "/big"), std::string(600 * 1024, 'q'));
}

// Small files pass through memory, large ones are copied by the kernel and
// read back: every split gives the digest of the copy, over more files than
// the hashing thread lets wait at once.
TEST_F(CopyTree, DigestIsTheCopysWhicheverWayEachFileIsCopied) {
  for (int i = 0; i < 60; ++i) {
    const size_t size = (i % 7) * (i % 7) * 9000 + i;
    std::string data(size, '\0');
    for (size_t j = 0; j < size; ++j) data[j] = static_cast<char>(i * 31 + j);
    write_file(src_ + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i),
               data);
  }
  for (off_t from : {off_t{0}, CopyOptions{}.kernel_copy_from, off_t{1} << 40}) {
    SCOPED_TRACE(from);
    TempDir tmp;
    auto during = copy_tree_with_digest(src_, tmp / "copy",
                                        {.kernel_copy_from = from});
    ASSERT_TRUE(during) << during.error().message;
    EXPECT_EQ(*during, digest(src_).value());
    EXPECT_EQ(*during, digest(tmp / "copy").value());
  }
}

// Files wait for the hashing thread as open descriptors: however many files
// the tree holds, a low limit on descriptors leaves the copy enough of them.
TEST_F(CopyTree, ManyFilesAreCopiedUnderALowLimitOnDescriptors) {
  const std::string data(512 * 1024, 'x');
  for (int i = 0; i < 80; ++i) write_file(src_ + "/f" + std::to_string(i), data);
  auto during = [&] {
    const testing::DescriptorLimit low(32);
    return copy_tree_with_digest(src_, dst_, {.kernel_copy_from = 0});
  }();
  ASSERT_TRUE(during) << during.error().message;
  EXPECT_EQ(*during, digest(src_).value());
}

// Each read of this file shows the reads made before it, so no two reads
// agree: a digest that read the source again, rather than the copy, would
// be of other bytes than the copy holds.
TEST_F(CopyTree, DigestIsOfTheBytesWrittenWhenTheSourceChangesMeanwhile) {
  const std::string changing = "/proc/self/io";
  const std::string first = read_file(changing);
  ASSERT_FALSE(first.empty());
  ASSERT_NE(read_file(changing), first);
  for (off_t from : {off_t{0}, CopyOptions{}.kernel_copy_from}) {
    SCOPED_TRACE(from);
    TempDir tmp;
    auto during = copy_tree_with_digest(changing, tmp / "copy",
                                        {.kernel_copy_from = from});
    ASSERT_TRUE(during) << during.error().message;
    EXPECT_FALSE(read_file(tmp / "copy").empty());
    EXPECT_EQ(*during, digest(tmp / "copy").value());
  }
}

TEST_F(CopyTree, DigestingCopyRefusesLinksToo) {
  write_file(src_ + "/f", "x");
  ASSERT_EQ(::symlink("f", (src_ + "/link").c_str()), 0);
  auto copied = copy_tree_with_digest(src_, dst_);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error().message, "widget directory contains a symlink: " + src_ + "/link");
}

}  // namespace
}  // namespace zelkon
