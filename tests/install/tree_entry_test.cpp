/*
 * Checks how the type of a directory entry is found when the listing leaves it open, and that tree
 * copies and digests hold up in that case. One test hands DT_UNKNOWN to entry_type directly; the
 * others set an environment variable around each test so that copy_tree, copy_tree_with_digest and
 * digest meet it in their own walks. The variable belongs to the whole process, so it has to be
 * cleared again before other tests run.
 */
#include "install/tree_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "install/copy_tree.h"
#include "install/digest.h"
#include "support/temp_dir.h"
#include "support/tree_probe.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

// The type as lstat gives it when the listing has none (DT_UNKNOWN): a link
// is a link, whatever it points to, and never followed.
TEST(EntryType, ExaminesTheEntryWhenTheListingGivesNoType) {
  TempDir dir;
  testing::make_one_of_each_kind(dir.path());
  const std::pair<const char*, mode_t> cases[] = {
      {"file", S_IFREG},        {"dir", S_IFDIR},      {"link_to_dir", S_IFLNK},
      {"link_to_file", S_IFLNK}, {"dangling", S_IFLNK}, {"fifo", S_IFIFO},
  };
  const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (const auto& [name, type] : cases) {
    SCOPED_TRACE(name);
    auto found = entry_type(fd, {name, DT_UNKNOWN});
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, type);
  }
  // A name that is not there gives an error, not a type.
  EXPECT_FALSE(entry_type(fd, {"missing", DT_UNKNOWN}));
  ::close(fd);
}

// Test builds can make every listing report DT_UNKNOWN, as some file
// systems do; the refusal of links must hold there too.
class ListingWithoutTypes : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ZELKON_LIST_UNKNOWN", "1", 1); }
  void TearDown() override { ::unsetenv("ZELKON_LIST_UNKNOWN"); }
};

TEST_F(ListingWithoutTypes, CopyRefusesLinksAndSpecialFiles) {
  const std::pair<const char*, std::string> cases[] = {
      {"link to a directory", "widget directory contains a symlink"},
      {"link to a file", "widget directory contains a symlink"},
      {"dangling link", "widget directory contains a symlink"},
      {"fifo", "widget directory contains a special file: "},
  };
  for (const auto& [kind, message] : cases) {
    SCOPED_TRACE(kind);
    // A new directory for each kind, so the odd entry is alone in its tree and its name is free
    // for mkfifo or symlink.
    TempDir tmp;
    write_file(tmp / "src/sub/file", "x");
    const std::string at = tmp / "src/sub/entry";
    const std::string what = kind;
    if (what == "fifo") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
    } else {
      // Targets resolve from src/sub: ".." is src itself, "file" the sibling written above, and
      // "gone" names nothing.
      const char* target = what == "link to a directory" ? ".."
                           : what == "link to a file"    ? "file"
                                                         : "gone";
      ASSERT_EQ(::symlink(target, at.c_str()), 0);
    }
    auto copied = copy_tree(tmp / "src", tmp / "dst");
    ASSERT_FALSE(copied);
    // Only the start is compared, because the fifo message goes on after its colon.
    EXPECT_EQ(copied.error().message.substr(0, message.size()), message);
  }
}

TEST_F(ListingWithoutTypes, CopyAndDigestWalkTheWholeTree) {
  TempDir tmp;
  write_file(tmp / "src/a/b/c", "deep");
  write_file(tmp / "src/top", "top");
  auto with_digest = copy_tree_with_digest(tmp / "src", tmp / "dst");
  ASSERT_TRUE(with_digest) << with_digest.error().message;
  EXPECT_EQ(testing::read_file(tmp / "dst/a/b/c"), "deep");
  auto of_copy = digest(tmp / "dst");
  ASSERT_TRUE(of_copy);
  EXPECT_EQ(*of_copy, *with_digest);
  ::unsetenv("ZELKON_LIST_UNKNOWN");
  // With the variable cleared, the listing's own types are used; an equal digest shows that the
  // way types are found does not alter the result.
  auto typed = digest(tmp / "dst");
  ASSERT_TRUE(typed);
  EXPECT_EQ(*typed, *with_digest);
}

}  // namespace
}  // namespace zelkon
