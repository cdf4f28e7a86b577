/*
 * Extracts prepared Zip fixtures, and archives made on the spot with Python, then compares the
 * paths on disk, the file contents and the error text with what is expected. Fixture cases mostly
 * go through extract_fixture and look under `out` in a temporary directory; tests that prepare the
 * destination or ask for the written contents call extract_archive themselves, with the
 * destination already in place. In the sets compared with tree(), a trailing slash marks a
 * directory. Errors come as a message naming the archive or entry, with the system error, where
 * there is one, as its cause.
 */
#include "install/extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/run.h"
#include "support/tree_probe.h"
#include "zip/zip_fixtures.h"

namespace zelkon::testing {
namespace {

namespace sfs = std::filesystem;

// --- every method ------------------------------------------------------------

class EveryMethod : public ::testing::TestWithParam<const char*> {};

// Comparing the whole tree first shows that the payload is the only thing written; the bytes are
// then checked against the uncompressed copy kept among the fixtures.
TEST_P(EveryMethod, RestoresThePayloadByteForByte) {
  TempDir dir;
  auto done = extract_fixture(GetParam(), dir);
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(tree(dir / "out"), std::set<std::string>{"payload.bin"});
  // Comparing inside EXPECT_TRUE means that a mismatch does not print both binary payloads.
  EXPECT_TRUE(read_file(dir / "out/payload.bin") ==
              read_file(zip_fixture("payload.bin")));
}

// An archive listed here must hold payload.bin alone, with the same bytes as the fixture of that
// name, so covering another method takes only another archive in the list.
INSTANTIATE_TEST_SUITE_P(
    Archives, EveryMethod,
    ::testing::Values("method-stored.zip", "method-deflate.zip",
                      "method-deflate64.zip", "method-bzip2.zip",
                      "method-lzma-eos.zip", "method-lzma-noeos.zip",
                      "method-zstd.zip", "method-zstd-frames.zip",
                      "method-xz.zip", "method-ppmd.zip"));

// --- refused archives ----------------------------------------------------------

struct Refusal {
  // Both pointers are borrowed: the text they point to must live until the tests have run, as
  // string literals do.
  const char* fixture;
  const char* message;
  std::set<std::string> left;  // what the pass had written before it stopped

  // GoogleTest finds this by argument-dependent lookup and labels a failing case with its fixture
  // name; without it, the parameter would be printed as raw bytes.
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.fixture; }
};

class RefusedArchive : public ::testing::TestWithParam<Refusal> {};

// Extraction does not undo its work on failure, so the tree is checked as well as the message. An
// empty `left` means that the archive was refused before anything reached the disk; otherwise it
// lists what stays behind, which can include the damaged file itself.
TEST_P(RefusedArchive, FailsWithItsMessageAfterWritingOnlyWhatCameFirst) {
  const Refusal& c = GetParam();
  TempDir dir;
  auto done = extract_fixture(c.fixture, dir);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, c.message);
  EXPECT_EQ(tree(dir / "out"), c.left);
}

// These texts are shared by several cases and compared in full, so a reworded error in the
// extractor must be changed here too.
const char* const PASSWORD =
    "unsupported Zip archive: Password required to decrypt file";
const char* const UNSAFE = "archive contains an unsafe path";
const char* const COUNT =
    "invalid Zip archive: entry count does not match the central directory";
const char* const MULTI_VOLUME =
    "unsupported Zip archive: Multi-volume archives are not supported";
const char* const TRUNCATED_DIRECTORY =
    "invalid Zip archive: truncated central directory";
const char* const BAD_ZIP64 = "invalid Zip archive: bad ZIP64 extra field";
// The Refusal that uses this keeps only its c_str(), so the string has to live at namespace scope.
// 256 bytes is one more than the 255 that common Linux file systems allow for a name.
const std::string LONG_ENTRY =
    "cannot extract the archive entry " + std::string(256, 'n');

// Some rows also fix which check wins: size-over-limit-then-encrypted.zip must report the
// password, not the size. The unsafe-path rows leave before.txt, so that check runs while entries
// are being written. The bad-crc.zip row leaves hello.txt, because a checksum can be judged only
// once the data have been read. Where x and y collide, `left` tells which came first: "x" is a
// file that x/y cannot go below, "x/" a directory that the file x cannot replace.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RefusedArchive,
    ::testing::Values(
        // Checks made before anything is written.
        Refusal{"entries-1001.zip", "archive exceeds file limit", {}},
        Refusal{"size-over-limit.zip",
                "archive exceeds uncompressed size limit", {}},
        Refusal{"size-overflow.zip",
                "archive exceeds uncompressed size limit", {}},
        Refusal{"encrypted-last.zip", PASSWORD, {}},
        Refusal{"size-over-limit-then-encrypted.zip", PASSWORD, {}},
        Refusal{"aes-last.zip", PASSWORD, {}},
        Refusal{"unknown-method.zip",
                "unsupported Zip archive: Compression method not supported",
                {}},
        Refusal{"truncated.zip",
                "invalid Zip archive: could not find central directory end",
                {}},
        Refusal{"directory-outside.zip",
                "invalid Zip archive: central directory lies outside the file",
                {}},
        Refusal{"count-too-large.zip", COUNT, {}},
        Refusal{"count-too-small.zip", COUNT, {}},
        Refusal{"count-too-small-zip64.zip", COUNT, {}},
        // The count field may say 1; the directory holds 1001 entries.
        Refusal{"count-too-small-1001.zip", "archive exceeds file limit", {}},
        Refusal{"multi-volume.zip", MULTI_VOLUME, {}},
        Refusal{"multi-volume-zip64.zip", MULTI_VOLUME, {}},
        Refusal{"central-bad-signature.zip",
                "invalid Zip archive: bad central directory header", {}},
        Refusal{"central-short.zip", TRUNCATED_DIRECTORY, {}},
        // Its signature record declares a byte more than the directory holds.
        Refusal{"digital-signature-cut.zip", TRUNCATED_DIRECTORY, {}},
        Refusal{"central-name-cut.zip", TRUNCATED_DIRECTORY, {}},
        Refusal{"zip64-field-missing.zip", BAD_ZIP64, {}},
        Refusal{"zip64-field-short.zip", BAD_ZIP64, {}},
        Refusal{"zip64-field-overrun.zip", BAD_ZIP64, {}},
        Refusal{"local-outside.zip",
                "invalid Zip archive: local header lies outside the file", {}},
        Refusal{"local-bad-signature.zip",
                "invalid Zip archive: bad local header", {}},
        // Names that the file system refuses are named in the report.
        Refusal{"entry-name-too-long.zip",
                LONG_ENTRY.c_str(),
                {}},
        Refusal{"entry-below-a-file.zip",
                "cannot extract the archive entry x/y", {"x"}},
        Refusal{"entry-file-over-directory.zip",
                "cannot extract the archive entry x", {"x/"}},
        // A file entry whose name gives the file none.
        Refusal{"entry-dot.zip", "archive contains a file entry without a name", {}},
        Refusal{"entry-empty-name.zip", "archive contains a file entry without a name", {}},
        Refusal{"data-outside.zip",
                "invalid Zip archive: entry data lie outside the file", {}},
        // Checks made entry by entry.
        Refusal{"unsafe-absolute.zip", UNSAFE, {"before.txt"}},
        Refusal{"unsafe-parent.zip", UNSAFE, {"before.txt"}},
        Refusal{"unsafe-nested.zip", UNSAFE, {"before.txt"}},
        Refusal{"unsafe-nul.zip", UNSAFE, {"before.txt"}},
        Refusal{"symlink-unix.zip", "archive contains a symlink", {}},
        // Data that do not keep the archive's promises.
        Refusal{"bad-crc.zip",
                "invalid Zip archive: CRC-32 mismatch in hello.txt",
                {"hello.txt"}},
        Refusal{"longer-than-declared.zip",
                "invalid Zip archive: liar.txt is longer than its declared size",
                {"liar.txt"}},
        Refusal{"shorter-than-declared.zip",
                "invalid Zip archive: liar.txt is shorter than its declared "
                "size",
                {"liar.txt"}},
        Refusal{"damaged-deflate.zip",
                "invalid Zip archive: damaged Deflate data", {"bad.txt"}}));

TEST(ExtractArchive, AMissingArchiveIsNamedWithTheSystemErrorAsCause) {
  TempDir dir;
  auto done = extract_fixture("no-such.zip", dir);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "cannot open " + zip_fixture("no-such.zip"));
  // The cause is optional, so it is asserted before it is dereferenced.
  ASSERT_TRUE(done.error().cause);
  EXPECT_EQ(done.error().cause->message, "No such file or directory (os error 2)");
}

// Nothing writes to the pipe, so an ordinary blocking open for reading would never return and the
// test would hang instead of failing.
TEST(ExtractArchive, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
  // With the destination in place, the archive is the only thing left to refuse.
  sfs::create_directory(dir / "out");
  auto done = extract_archive(dir / "pipe.zip", dir / "out");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "invalid Zip archive: not a file");
}

TEST(ExtractArchive, DataBeyondTheDeclaredSizeIsNotWritten) {
  TempDir dir;
  ASSERT_FALSE(extract_fixture("longer-than-declared.zip", dir));
  // The ten bytes of "this entry" are kept and the surplus never reaches the file, although it is
  // the surplus that makes the extraction fail. The table above checks only the message and the
  // path for this fixture.
  EXPECT_EQ(read_file(dir / "out/liar.txt"), "this entry");
}

// --- accepted archives -----------------------------------------------------------

TEST(ExtractArchive, AcceptsExactlyTheLimits) {
  // Both limits are inclusive: 1000 entries pass here while entries-1001.zip is refused above, and
  // a file of exactly ARCHIVE_SIZE_LIMIT bytes passes too. Changing either comparison to "at
  // least" would break this test.
  TempDir dir;
  ASSERT_TRUE(extract_fixture("entries-1000.zip", dir));
  EXPECT_EQ(tree(dir / "out").size(), 1000u);

  TempDir big;
  ASSERT_TRUE(extract_fixture("size-at-limit.zip", big));
  EXPECT_EQ(sfs::file_size(big / "out/zeros.bin"), ARCHIVE_SIZE_LIMIT);
}

// In a classic end record, a field filled with ones says that the real value is in the ZIP64
// record. Taken literally, 0xFFFF in a disk field would look like a multi-volume archive and be
// refused.
TEST(ExtractArchive, Zip64PlaceholdersInTheClassicEndRecordAreNoDisks) {
  TempDir dir;
  auto done = extract_fixture("zip64-placeholders.zip", dir);
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(tree(dir / "out"),
            (std::set<std::string>{"small.txt", "plain.txt"}));
}

// The Unix mode is optional in a Zip entry. Missing file type bits must count as a regular file,
// not as a kind of entry to refuse.
TEST(ExtractArchive, EntriesWithoutAModeArePlainFiles) {
  TempDir dir;
  auto done = extract_fixture("no-mode.zip", dir);
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(tree(dir / "out"), (std::set<std::string>{"plain.txt", "dos.txt"}));
  EXPECT_EQ(read_file(dir / "out/plain.txt"), "no mode");
}

// An archive without entries is a success that writes nothing, not an error.
TEST(ExtractArchive, EmptyArchiveExtractsNothing) {
  TempDir dir;
  ASSERT_TRUE(extract_fixture("empty.zip", dir));
  EXPECT_TRUE(tree(dir / "out").empty());
}

TEST(ExtractArchive, HarmlessOddNamesLandInside) {
  TempDir dir;
  ASSERT_TRUE(extract_fixture("odd-names.zip", dir));
  // Empty and "." components are dropped, so "./a/b" lands at a/b and a doubled slash counts as
  // one. Only a whole ".." component climbs, which makes "..x" an ordinary name. A backslash is no
  // separator here, so "a\..\b" is a single file in the destination itself.
  EXPECT_EQ(tree(dir / "out"),
            (std::set<std::string>{"a/", "a/b", "c/", "c/d", "..x",
                                   "a\\..\\b"}));
  EXPECT_EQ(read_file(dir / "out/a/b"), "dot");
  EXPECT_EQ(read_file(dir / "out/c/d"), "double slash");
  EXPECT_EQ(read_file(dir / "out/a\\..\\b"), "backslashes");
}

TEST(ExtractArchive, MsdosLinkIsAnOrdinaryFileHoldingTheLinkText) {
  TempDir dir;
  ASSERT_TRUE(extract_fixture("symlink-msdos.zip", dir));
  // symlink_status looks at the entry itself; plain status would follow a link and so could not
  // tell one from a file. An entry marked as a link by a Unix system is refused instead, as
  // symlink-unix.zip shows.
  EXPECT_TRUE(sfs::is_regular_file(sfs::symlink_status(dir / "out/link")));
  EXPECT_EQ(read_file(dir / "out/link"), "../outside");
}

// A path that comes up again has to replace the earlier file instead of failing because it exists.
TEST(ExtractArchive, LaterCopyOfAPathWins) {
  TempDir dir;
  ASSERT_TRUE(extract_fixture("duplicates.zip", dir));
  EXPECT_EQ(tree(dir / "out"), (std::set<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(read_file(dir / "out/a.txt"), "second");
}

// An archive of `names`, each file holding its own name, made by Python's
// zipfile at `path`.
void write_archive(const std::string& path, const std::vector<std::string>& names) {
  // The names are pasted between single quotes in the Python source, so they must not contain
  // quotes, backslashes or line breaks. The archive path goes in as an argument and has no such
  // restriction.
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
  for (const std::string& name : names) {
    script += "    z.writestr('" + name + "', '" + name + "')\n";
  }
  // ASSERT_EQ works only in a function returning void, and a failure ends this helper, not the
  // calling test.
  const RunResult made = run_program({"python3", "-c", script, path});
  ASSERT_EQ(made.status, 0) << made.err;
}

// The extraction keeps the directories of one entry open for the next:
// entries that leave a folder and come back, and paths deeper than the
// levels it keeps, must still land each in its own place.
TEST(ExtractArchive, EntriesLandInTheirFoldersInWhateverOrderTheyCome) {
  TempDir dir;
  std::string deep;
  // Builds "d0/d1/.../d19/", twenty levels.
  for (int i = 0; i < 20; ++i) deep += "d" + std::to_string(i) + "/";
  // The order leaves a/b for c and comes back, then climbs to a. The `substr` cuts the deep path
  // before "d18/", so z goes into d17, two levels above x and y, and a stale open directory would
  // put it in the wrong place.
  const std::vector<std::string> names = {
      "a/b/1", "c/2", "a/b/3", "a/4", deep + "x", deep + "y",
      deep.substr(0, deep.find("d18/")) + "z", "a/b/c/5", "c/6", "7"};
  write_archive(dir / "order.zip", names);
  sfs::create_directory(dir / "out");
  auto done = extract_archive(dir / "order.zip", dir / "out");
  ASSERT_TRUE(done) << format_report(done.error());
  for (const std::string& name : names) {
    // Each file holds its own name, so an entry written to another's place shows up as wrong
    // contents.
    EXPECT_EQ(read_file(dir / ("out/" + name)), name);
  }
  // Counting the files rules out strays: the ten names must account for all that is not a
  // directory.
  size_t files = 0;
  for (const std::string& path : tree(dir / "out")) files += !path.ends_with('/');
  EXPECT_EQ(files, names.size());
}

// What the extraction hands the digest: the contents of the small files it
// wrote, by their paths, a repeated path with its later copy, up to a
// total; and nothing once a file was there that it did not write, since
// the file system may then have taken two of its paths for one file.
TEST(ExtractArchive, HandsOverTheContentsOfTheSmallFilesItWrote) {
  TempDir dir;
  // "a/./b" cleans up to "a/b", so it repeats the first path under another spelling. The
  // 70,000-byte file is too large to be handed over, and the forty files of 60,000 bytes add up to
  // 2,400,000, more than the 2 MiB total (2,097,152) allows.
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    z.writestr('a/b', 'first')\n"
      "    z.writestr('c', 'c')\n"
      "    z.writestr('a/./b', 'second')\n"
      "    z.writestr('big', 'x' * 70000)\n"
      "    for i in range(40):\n"
      "        z.writestr('many/%d' % i, 'y' * 60000)\n";
  const RunResult made = run_program({"python3", "-c", script, dir / "small.zip"});
  ASSERT_EQ(made.status, 0) << made.err;

  sfs::create_directory(dir / "out");
  KnownContents written;
  auto done = extract_archive(dir / "small.zip", dir / "out", &written);
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(written.at("a/b"), "second");
  EXPECT_EQ(written.at("c"), "c");
  EXPECT_FALSE(written.contains("big"));
  size_t kept = 0;
  // The digest uses these bytes in place of reading the file, so a difference from the disk would
  // give a wrong digest.
  for (const auto& [path, bytes] : written) {
    EXPECT_EQ(read_file(dir / ("out/" + path)), bytes) << path;
    kept += bytes.size();
  }
  // At most 34 files of 60,000 bytes fit in 2 MiB, since a 35th would make 2,100,000. The upper
  // bound therefore shows that some were left out, and the lower one that reaching the total does
  // not discard what was already kept.
  EXPECT_GT(written.size(), 20u);
  EXPECT_LT(written.size(), 2u + 40u);
  EXPECT_LE(kept, size_t{2} << 20);

  sfs::create_directory(dir / "again");
  write_file(dir / "again/c", "there before");
  // `written` still holds the first run's contents, so it ends up empty only if the call clears
  // what it was given. The file c that was there before is still overwritten.
  done = extract_archive(dir / "small.zip", dir / "again", &written);
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(read_file(dir / "again/c"), "c");
  EXPECT_TRUE(written.empty());
}

// The directories kept open are bounded: a path far deeper than the
// descriptors a process may hold is still extracted.
TEST(ExtractArchive, APathDeeperThanTheDescriptorLimitIsExtracted) {
  TempDir dir;
  std::string deep;
  // 200 levels make a path of about 400 bytes, far above the limit of 64 descriptors yet short
  // enough for read_file to open in one call.
  for (int i = 0; i < 200; ++i) deep += "d/";
  write_archive(dir / "deep.zip", {deep + "x"});
  sfs::create_directory(dir / "out");
  // The limit applies to the extraction alone: Python has already run, and the checks follow once
  // the limit object is destroyed.
  auto done = [&] {
    const testing::DescriptorLimit low(64);
    return extract_archive(dir / "deep.zip", dir / "out");
  }();
  ASSERT_TRUE(done) << format_report(done.error());
  EXPECT_EQ(read_file(dir / ("out/" + deep + "x")), deep + "x");
}

TEST(ExtractArchive, DirectoriesAndDefaultModes) {
  TempDir dir;
  ASSERT_TRUE(extract_fixture("directories.zip", dir));
  // The last path is a directory whose name ends in a backslash, which is kept as part of the
  // name.
  EXPECT_EQ(tree(dir / "out"),
            (std::set<std::string>{"empty/", "deep/", "deep/er/",
                                   "deep/er/file.txt", "tool.sh",
                                   "dosdir\\/"}));
  // umask can be read only by setting it, so it is set to 0 and put back at once. Under a mask of
  // 022, the checks below expect 0644 for the file and 0755 for the directory.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat((dir / "out/tool.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);  // no execute bit
  ASSERT_EQ(::stat((dir / "out/empty").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u & ~mask);
}

// --- the destination's own contents cannot redirect a write --------------------

TEST(ExtractArchive, NeverFollowsALinkInsideTheDestination) {
  TempDir dir;
  sfs::create_directories(dir / "out");
  sfs::create_directories(dir / "elsewhere");
  write_file(dir / "elsewhere/file", "untouched");
  // Two traps on the way of the fixture's entries: a link where the directory `a` must go, and a
  // link where the file "..x" must go. Following either one would write into `elsewhere`.
  sfs::create_directory_symlink(dir / "elsewhere", dir / "out/a");
  sfs::create_symlink(dir / "elsewhere/file", dir / "out/..x");

  auto done = extract_archive(zip_fixture("odd-names.zip"), dir / "out");
  ASSERT_FALSE(done);
  // The message gives the name as the archive spells it, "./a/b", not the cleaned path.
  EXPECT_EQ(done.error().message, "cannot extract the archive entry ./a/b");
  ASSERT_TRUE(done.error().cause);
  EXPECT_EQ(done.error().cause->message, "Not a directory (os error 20)");
  // Had the link been followed, a file b would have appeared beside the existing one.
  EXPECT_EQ(tree(dir / "elsewhere"), std::set<std::string>{"file"});

  // With the first link removed, a/b can be written and the extraction gets as far as "..x". The
  // cause differs because Linux reports ELOOP when an open that must not follow links ends at one,
  // but ENOTDIR when it asked for a directory.
  sfs::remove(dir / "out/a");
  done = extract_archive(zip_fixture("odd-names.zip"), dir / "out");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "cannot extract the archive entry ..x");
  ASSERT_TRUE(done.error().cause);
  EXPECT_EQ(done.error().cause->message,
            "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(dir / "elsewhere/file"), "untouched");
}

TEST(ExtractArchive, FileWhereADirectoryMustGoIsTheSystemErrorForItsEntry) {
  TempDir dir;
  // This also creates `out`. A file in the destination may be overwritten by a file entry, but it
  // is not cleared away to make room for a directory.
  write_file(dir / "out/a", "in the way");
  auto done = extract_archive(zip_fixture("odd-names.zip"), dir / "out");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "cannot extract the archive entry ./a/b");
  ASSERT_TRUE(done.error().cause);
  EXPECT_EQ(done.error().cause->message, "Not a directory (os error 20)");
}

}  // namespace
}  // namespace zelkon::testing
