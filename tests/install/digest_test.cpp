/*
 * Pins the byte stream behind the tree digest: a regular file adds its path relative to the root,
 * then its contents, in sorted path order. The tests build a temporary tree and compare its digest
 * with sha256_hex of a stream written out by hand, or with the digest of a second tree. The later
 * tests cover digest_directory, which also reports the first entry it refuses, and a walk that
 * fails midway.
 */
#include "install/digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/tree_probe.h"

namespace zelkon {
namespace {

using testing::TempDir;
using testing::write_file;

using testing::sha256_hex;

std::string digest_of(const std::string& root) {
  // A failed digest is reported here without ending the test; the empty string then returned
  // matches no SHA-256 text, so the caller's comparison with a hash fails too.
  auto d = digest(root);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().message);
  return d.value_or("");
}

TEST(Digest, TreeWithoutFilesIsTheHashOfNothing) {
  // Directories add nothing, not even their names, so both trees feed zero bytes to the hash.
  TempDir empty, only_dirs;
  std::filesystem::create_directories(only_dirs / "a/b/c");
  std::filesystem::create_directories(only_dirs / "d");
  const std::string nothing =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(digest_of(empty.path()), nothing);
  EXPECT_EQ(digest_of(only_dirs.path()), nothing);
}

TEST(Digest, StreamIsNamesAndContentsWithoutSeparators) {
  TempDir one, other;
  // "ab" + "c" and "a" + "bc" both stream as "abc", so these two trees share one digest. Adding a
  // separator or a length would change the digests of existing trees.
  write_file(one / "ab", "c");
  write_file(other / "a", "bc");
  EXPECT_EQ(digest_of(one.path()), sha256_hex("abc"));
  EXPECT_EQ(digest_of(other.path()), sha256_hex("abc"));
}

TEST(Digest, PathsSortComponentByComponentAsUnsignedBytes) {
  TempDir tree;
  // The contents number the expected order. Comparing whole strings would put "a-b" and "a.txt"
  // before "a/b", since '-' and '.' are below '/'; by component, "a" is a prefix of both and comes
  // first.
  write_file(tree / "a.txt", "3");
  write_file(tree / "a-b", "2");
  write_file(tree / "a/b", "1");
  // A byte above 0x7f sorts after every ASCII byte.
  write_file(tree / "\xc3\xa9", "5");
  write_file(tree / "z", "4");
  // The literal is split before the 5 because a hex escape takes in all hex digits that follow it.
  EXPECT_EQ(digest_of(tree.path()),
            sha256_hex("a/b1a-b2a.txt3z4\xc3\xa9" "5"));
}

TEST(Digest, NamesThatAreNotUtf8AreHashedWithReplacementCharacters) {
  TempDir tree;
  // The byte 0xff cannot occur in UTF-8, so it is hashed as U+FFFD, the three bytes ef bf bd.
  write_file(tree / "f\xff", "x");
  EXPECT_EQ(digest_of(tree.path()), sha256_hex("f\xef\xbf\xbdx"));
}

TEST(Digest, FileLargerThanOneReadIsHashedWhole) {
  TempDir tree;
  // 716,803 bytes is an odd length, so reading in blocks of an even size ends with a partial
  // block.
  std::string big(700 * 1024 + 3, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write_file(tree / "big", big);
  EXPECT_EQ(digest_of(tree.path()), sha256_hex("big" + big));
}

// Contents the caller holds stand in for the files at those paths, which
// are not read; the walk alone decides which files there are.
TEST(Digest, KnownContentsStandInForTheFilesAtTheirPaths) {
  TempDir tree;
  write_file(tree / "a/b", "on disk");
  write_file(tree / "c", "2");
  // Only "a/b" takes effect: "a" is a directory and "gone" is not in the tree, so neither adds to
  // the stream, while "c" has no known contents and is read from disk.
  const KnownContents known{{"a/b", "1"}, {"a", "a directory"}, {"gone", "x"}};
  auto d = digest(tree.path(), known);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(*d, sha256_hex("a/b1c2"));
}

TEST(Digest, OnlyRegularFilesCount) {
  TempDir plain, with_others;
  write_file(plain / "f", "data");
  write_file(with_others / "f", "data");
  std::filesystem::create_directory(with_others / "d");
  // The links are judged as links, so even one that leads to a regular file is left out.
  ASSERT_EQ(::symlink("f", (with_others / "to_file").c_str()), 0);
  ASSERT_EQ(::symlink("d", (with_others / "to_dir").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (with_others / "dangling").c_str()), 0);
  // A plain open of a FIFO for reading waits for a writer, so a walk that opened it would hang
  // here.
  ASSERT_EQ(::mkfifo((with_others / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(digest_of(with_others.path()), digest_of(plain.path()));
}

TEST(Digest, PermissionsAndEmptyDirectoriesDoNotCountButNamesDo) {
  TempDir tree;
  write_file(tree / "run.sh", "#!/bin/sh\n");
  const std::string before = digest_of(tree.path());
  ASSERT_EQ(::chmod((tree / "run.sh").c_str(), 0755), 0);
  std::filesystem::create_directories(tree / "empty/nested");
  EXPECT_EQ(digest_of(tree.path()), before);
  // The contents stay the same, so only the path in the stream can change the digest.
  std::filesystem::rename(tree / "run.sh", tree / "start.sh");
  EXPECT_NE(digest_of(tree.path()), before);
}

TEST(Digest, RootReachedThroughALinkIsResolved) {
  TempDir tree;
  write_file(tree / "w/f", "x");
  ASSERT_EQ(::symlink("w", (tree / "link").c_str()), 0);
  // The path hashed is "f", relative to the directory the link leads to. digest_directory refuses
  // such a root, as tested below.
  EXPECT_EQ(digest_of(tree / "link"), sha256_hex("fx"));
}

// What install would refuse is named, first in digest order, and never
// followed: the digest is the one install computes over the rest.
TEST(DigestDirectory, NamesTheFirstRefusedEntryAndHashesTheRest) {
  TempDir tree, plain;
  write_file(plain / "a/f", "x");
  write_file(tree / "a/f", "x");
  write_file(tree / "outside/secret", "s");
  ASSERT_EQ(::mkfifo((tree / "a/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((tree / "outside").c_str(), (tree / "a/b").c_str()), 0);
  // This leaves a/b dangling and takes outside/secret out of the stream, so a/f is the one file
  // left to hash.
  std::filesystem::remove_all(tree / "outside");
  ASSERT_EQ(::symlink("/", (tree / "z").c_str()), 0);
  auto d = digest_directory(tree.path());
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->sha256, digest_of(plain.path()));
  ASSERT_TRUE(d->refused);
  EXPECT_EQ(d->refused->relative, "a/b");
  EXPECT_EQ(d->refused->type, S_IFLNK);

  // Without a/b, the next refused entry in digest order is a/fifo, ahead of z.
  std::filesystem::remove(tree / "a/b");
  d = digest_directory(tree.path());
  ASSERT_TRUE(d && d->refused);
  EXPECT_EQ(d->refused->relative, "a/fifo");
  EXPECT_EQ(d->refused->type, S_IFIFO);

  EXPECT_FALSE(digest_directory(plain.path())->refused);
}

TEST(DigestDirectory, RootThatIsALinkIsNotFollowed) {
  TempDir tree;
  write_file(tree / "w/f", "x");
  ASSERT_EQ(::symlink("w", (tree / "link").c_str()), 0);
  EXPECT_FALSE(digest_directory(tree / "link"));
}

// A directory the walk cannot open, here for want of descriptors, fails the
// digest: a digest that left its files out would be recorded as the tree's.
TEST(Digest, WalkErrorFailsTheDigestInsteadOfLeavingFilesOut) {
  TempDir tree;
  // Eight nested directories stand against a limit of four descriptors above those already open.
  write_file(tree / "a/b/c/d/e/f/g/h/file", "x");
  // The limit object lives only inside the lambda, so the checks and the removal of the tree run
  // after it is gone.
  auto d = [&] {
    const testing::DescriptorLimit few(
        static_cast<rlim_t>(testing::open_descriptor_count() + 4));
    return digest(tree.path());
  }();
  // The streamed text is evaluated only when the assertion fails, which is when d holds a value to
  // dereference.
  ASSERT_FALSE(d) << "digest " << *d << " taken of part of the tree";
  EXPECT_NE(d.error().message.find("Too many open files"), std::string::npos)
      << d.error().message;
}

}  // namespace
}  // namespace zelkon
