/*
 * Checks how a Zip reader lists entries, fills in their metadata and reports errors, using
 * prepared archives and two tables of direct calls. An archive test opens a fixture with
 * open_fixture(), compares the listing from names(), and reads contents with data(), which goes
 * from entry() to a stream and drains it through read_all(). The damage tests write an altered
 * copy into a temporary directory and take the same path by hand, expecting the error at the read
 * and not before it. The helpers return values, so they use EXPECT_ checks: ASSERT_ compiles only
 * in void functions.
 */
#include "zip/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <vector>

#include "zip/entry_mode.h"
#include "zip/zip_fixtures.h"
#include "support/temp_dir.h"

namespace zelkon::zip {
namespace {

using testing::TempDir;
using testing::zip_fixture;

// Without a second argument the limit is SIZE_MAX, a count that no listing can exceed.
Archive open_fixture(const std::string& name, size_t max_entries = SIZE_MAX) {
  // value() throws where a fixture is missing or refused, which fails the
  // test that asked for it and no other.
  auto fd = fs::open(zip_fixture(name), O_RDONLY);
  EXPECT_TRUE(fd) << name;
  auto archive = Archive::open(std::move(fd.value()), max_entries);
  // The text after << is built only when the check fails, the one case in which there is an error
  // to report.
  EXPECT_TRUE(archive) << name << ": " << archive.error().message;
  return std::move(archive.value());
}

// Returns on an error as well as at the end, so after a failed check the caller still gets the
// bytes that came before it. An entry of 16 bytes takes at least three reads with data and one
// that returns 0.
std::string read_all(ByteStream& stream) {
  std::string out;
  uint8_t buffer[7];  // small, so that reads end mid-entry
  for (;;) {
    auto n = stream.read(buffer);
    EXPECT_TRUE(n) << n.error().message;
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<char*>(buffer), *n);
  }
}

// The result of entry() is used unchecked, so this suits archives in which every entry can be
// opened.
std::vector<std::string> names(const Archive& archive) {
  std::vector<std::string> out;
  for (size_t i = 0; i < archive.size(); ++i) out.push_back(archive.entry(i)->name);
  return out;
}

std::string data(const Archive& archive, size_t index) {
  auto entry = archive.entry(index);
  EXPECT_TRUE(entry);
  auto stream = archive.data(*entry);
  EXPECT_TRUE(stream);
  // The first star unwraps the Result, the second the pointer to the stream that it holds.
  return read_all(**stream);
}

TEST(Archive, DecodesNamesByTheirEncoding) {
  const Archive archive = open_fixture("names.zip");
  // The comparison fixes the order as well as the spelling. Bytes that are not valid UTF-8 become
  // U+FFFD and do not make the archive fail.
  EXPECT_EQ(names(archive), (std::vector<std::string>{
                                "caf\u00e9 \u00df.txt",      // code page 437
                                "na\u00efve.txt",            // UTF-8 flag
                                "bad\uFFFD\uFFFD.txt",       // invalid UTF-8
                                "\u00fcn\u00efcode.txt",     // 0x7075 field
                                "stale.txt",                 // field's CRC off
                            "unnamed.txt",               // fields, no name
                            }));
}

TEST(Archive, ListsADuplicateNameOnceWhereItFirstAppearsWithItsLastData) {
  const Archive archive = open_fixture("duplicates.zip");
  EXPECT_EQ(names(archive), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(data(archive, 0), "second");
  EXPECT_EQ(data(archive, 1), "b");
}

TEST(Archive, StopsReadingOneEntryPastTheLimitItWasGiven) {
  // The eleventh entry is what tells a caller that the limit of 10 was passed: opening still
  // succeeds, so size() has to be compared with the limit.
  EXPECT_EQ(open_fixture("entries-1000.zip", 10).size(), 11u);
  EXPECT_EQ(open_fixture("entries-1000.zip", 1000).size(), 1000u);
  // Duplicates count once, so they do not trip the limit.
  EXPECT_EQ(open_fixture("duplicates.zip", 2).size(), 2u);
}

class Zip64 : public ::testing::TestWithParam<const char*> {};

TEST_P(Zip64, ReadsZip64RecordsAndExtraField) {
  const Archive archive = open_fixture(GetParam());
  EXPECT_EQ(names(archive),
            (std::vector<std::string>{"small.txt", "plain.txt"}));
  // 29 is the length of the text read just below, so the size in the listing and the data are held
  // to each other.
  EXPECT_EQ(archive.entry(0)->uncompressed_size, 29u);
  EXPECT_EQ(data(archive, 0), "through the ZIP64 extra field");
  EXPECT_EQ(data(archive, 1), "ordinary header");
}

// The second holds 0xFFFF in every 16-bit field of its classic end record.
INSTANTIATE_TEST_SUITE_P(Archives, Zip64,
                         ::testing::Values("zip64.zip",
                                           "zip64-placeholders.zip"));

TEST(Archive, EntriesAreTheHeadersTheDirectoryHoldsWhateverTheCount) {
  // The end record counts one.
  EXPECT_EQ(open_fixture("count-too-small-1001.zip", 1000).size(), 1001u);
}

TEST(CountAgrees, OnlyAClassicEndRecordMayCountModulo65536) {
  struct Case {
    bool zip64;
    uint64_t count;
    uint64_t headers;
    bool agrees;
  };
  // A classic record has 16 bits for the count, so 65537 headers are stored as 65537 - 65536 = 1
  // and 65536 as 0. With 1001 headers nothing wraps, so a count of 1 disagrees. A ZIP64 count has
  // room for the full number and must match exactly.
  const Case cases[] = {
      {false, 3, 3, true},          {false, 1, 65537, true},
      {false, 0, 65536, true},      {false, 1, 2, false},
      {false, 1, 1001, false},      {false, 65535, 1, false},
      {true, 65537, 65537, true},   {true, 1, 65537, false},
      {true, 0, 65536, false},
  };
  for (const Case& c : cases) {
    // The fields are named because Case puts zip64 first, while the argument's type declares count
    // first.
    EXPECT_EQ(count_agrees({.count = c.count, .zip64 = c.zip64}, c.headers),
              c.agrees)
        << c.zip64 << " " << c.count << " " << c.headers;
  }
}

// The method fixture `name` with the second half of its entry's data
// overwritten, as a file in `dir`.
std::string damaged_copy(const std::string& name, const TempDir& dir) {
  const Archive archive = open_fixture(name);
  auto entry = archive.entry(0);
  EXPECT_TRUE(entry);
  std::string bytes = testing::read_file(zip_fixture(name));
  // Rounds down: 9 bytes of data keep the first 4 and lose the last 5.
  const size_t half = entry->compressed_size / 2;
  for (size_t i = half; i < entry->compressed_size; ++i) {
    // Only entry data changes, and the file keeps its length, so headers and directory still parse
    // and the damage shows up when the data is read.
    bytes[entry->data_offset + i] = static_cast<char>(0xA5 ^ i);
  }
  const std::string path = dir / name;
  testing::write_file(path, bytes);
  return path;
}

struct Damage {
  const char* fixture;
  const char* message;

  // GoogleTest finds this by argument-dependent lookup and prints the fixture's name for a
  // parameter, in place of a dump of the struct's bytes.
  friend void PrintTo(const Damage& d, std::ostream* os) { *os << d.fixture; }
};

class DamagedEntry : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedEntry, ReadsAsADamagedArchiveWhateverTheMethod) {
  TempDir dir;
  auto fd = fs::open(damaged_copy(GetParam().fixture, dir), O_RDONLY);
  ASSERT_TRUE(fd);
  auto archive = Archive::open(std::move(*fd));
  ASSERT_TRUE(archive);
  auto entry = archive->entry(0);
  ASSERT_TRUE(entry);
  auto stream = archive->data(*entry);
  ASSERT_TRUE(stream);
  std::vector<uint8_t> buffer(65536);
  Result<size_t> n;
  // The intact first half may decode normally, so reading goes on until an error or the end.
  // Stored data has no structure to violate, and its damage is noticed only by the checksum.
  while ((n = (*stream)->read(buffer)) && *n > 0) {
  }
  // Tells the two ways out of the loop apart: a normal end leaves n holding 0 and fails here.
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    EveryMethod, DamagedEntry,
    ::testing::Values(
        Damage{"method-stored.zip",
               "invalid Zip archive: CRC-32 mismatch in payload.bin"},
        // The garbage happens to announce a block longer than what is left.
        Damage{"method-deflate.zip",
               "invalid Zip archive: Deflate data end too early"},
        Damage{"method-deflate64.zip",
               "invalid Zip archive: Deflate64 data end too early"},
        Damage{"method-bzip2.zip", "invalid Zip archive: damaged BZIP2 data"},
        Damage{"method-lzma-eos.zip", "invalid Zip archive: damaged LZMA data"},
        Damage{"method-zstd.zip",
               "invalid Zip archive: damaged Zstandard data"},
        Damage{"method-xz.zip", "invalid Zip archive: damaged XZ data"},
        Damage{"method-ppmd.zip", "invalid Zip archive: damaged PPMd data"}),
    [](const auto& info) {
      std::string name = info.param.fixture;
      // 11 is the 7 characters of "method-" plus the 4 of ".zip". "method-lzma-eos.zip" has 19, so
      // 8 are kept, "lzma-eos".
      name = name.substr(7, name.size() - 11);  // between "method-" and ".zip"
      // GoogleTest allows only letters, digits and underscores in a parameter name, so "lzma-eos"
      // becomes "lzmaeos".
      std::erase(name, '-');
      return name;
    });

// The digital signature record that may close the directory is passed
// over, whether longer or shorter than a header.
TEST(Archive, PassesOverTheSignatureThatClosesTheDirectory) {
  for (const char* fixture : {"digital-signature.zip", "digital-signature-short.zip"}) {
    SCOPED_TRACE(fixture);
    const Archive archive = open_fixture(fixture);
    EXPECT_EQ(names(archive), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(data(archive, 1), "too");
  }
}

TEST(Archive, FindsTheEndRecordBehindTheLongestComment) {
  // The comment's length is a 16-bit field, so the 22-byte end record can start as far as 65557
  // bytes before the end of the file.
  const Archive archive = open_fixture("comment.zip");
  EXPECT_EQ(names(archive), std::vector<std::string>{"c.txt"});
  EXPECT_EQ(data(archive, 0), "commented");
}

TEST(Archive, TakesSizesFromTheCentralDirectoryNotTheLocalHeader) {
  const Archive archive = open_fixture("data-descriptor.zip");
  EXPECT_EQ(data(archive, 0), "sizes come after the data");
}

TEST(Archive, ReportsModesAndDirectories) {
  const Archive unix_link = open_fixture("symlink-unix.zip");
  EXPECT_EQ(unix_link.entry(0)->unix_mode, 0120777u);
  const Archive dos_link = open_fixture("symlink-msdos.zip");
  // The host decides: an entry from MS-DOS is reported as a regular file, never as a link.
  EXPECT_EQ(dos_link.entry(0)->unix_mode, 0100644u);

  const Archive dirs = open_fixture("directories.zip");
  EXPECT_TRUE(dirs.entry(0)->is_directory);   // "empty/"
  EXPECT_FALSE(dirs.entry(1)->is_directory);  // "deep/er/file.txt"
  EXPECT_TRUE(dirs.entry(3)->is_directory);   // "dosdir\"
  EXPECT_EQ(dirs.entry(3)->unix_mode, 040755u);

  // An unrecorded mode is nullopt and not 0, so callers can tell it from a mode without
  // permissions.
  const Archive no_mode = open_fixture("no-mode.zip");
  EXPECT_EQ(no_mode.entry(0)->unix_mode, std::nullopt);  // Unix host
  EXPECT_EQ(no_mode.entry(1)->unix_mode, std::nullopt);  // MS-DOS host
}

TEST(UnixMode, FollowsTheHostThatMadeTheEntry) {
  struct Case {
    uint16_t made_by;
    uint32_t attributes;
    std::optional<uint32_t> mode;
  };
  // The high byte of made_by is the host and the low byte, 20 here, a version. A Unix mode sits in
  // the upper 16 bits of the attributes. For MS-DOS only the low bits count: 0x21 is 0x20 with the
  // read-only bit 0x01, which removes the write permission and gives 0444.
  const Case cases[] = {
      {3 << 8 | 20, 0100755u << 16, 0100755u},  // Unix: upper half
      {3 << 8 | 20, 0, std::nullopt},           // nothing recorded
      {0 << 8 | 20, 0x20, 0100644u},            // MS-DOS file
      {0 << 8 | 20, 0x21, 0100444u},            // read-only
      {0 << 8 | 20, 0x10, 040755u},             // directory
      {0 << 8 | 20, 0120777u << 16 | 0x20, 0100644u},  // never a link
      {10 << 8 | 20, 0120777u << 16, std::nullopt},    // NTFS host
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unix_mode(c.made_by, c.attributes), c.mode)
        << std::oct << c.made_by << " " << c.attributes;
  }
}

TEST(Archive, OpeningAnEntryRefusesWhatCannotBeRead) {
  // Opening the archive succeeds and its other entries stay usable; the refusal comes from entry()
  // for the one that cannot be read.
  const Archive encrypted = open_fixture("encrypted-last.zip");
  EXPECT_TRUE(encrypted.entry(1));
  EXPECT_EQ(encrypted.entry(2).error().message,
            "unsupported Zip archive: Password required to decrypt file");
  const Archive unknown = open_fixture("unknown-method.zip");
  EXPECT_EQ(unknown.entry(1).error().message,
            "unsupported Zip archive: Compression method not supported");
}

}  // namespace
}  // namespace zelkon::zip
