/*
 * Opens prepared Zip fixtures and checks what the reader makes of them: names, order, sizes,
 * modes, data and refusals. The helpers build on one another: open_fixture turns a file into an
 * Archive, names walks its entries, and data fetches an entry, opens its stream and drains it
 * through read_all. Entries are addressed by their position in the archive's list, so the expected
 * indexes depend on the order inside each fixture. The mode rules are also tested apart from any
 * archive, by calling unix_mode with raw header values.
 */
#include "install/zip/archive.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <vector>

#include "install/zip/entry_mode.h"
#include "install/zip/zip_fixtures.h"

namespace zelkon::zip {
namespace {

using testing::zip_fixture;

// EXPECT is used in these helpers because the ASSERT macros return without a value, which a
// function with a result cannot do. The default limit of SIZE_MAX is in effect no limit.
Archive open_fixture(const std::string& name, size_t max_entries = SIZE_MAX) {
  auto fd = fs::open(zip_fixture(name), O_RDONLY);
  EXPECT_TRUE(fd);
  auto archive = Archive::open(std::move(*fd), max_entries);
  EXPECT_TRUE(archive) << archive.error().message;
  return std::move(*archive);
}

std::string read_all(ByteStream& stream) {
  std::string out;
  uint8_t buffer[7];  // small, so that reads end mid-entry
  for (;;) {
    auto n = stream.read(buffer);
    EXPECT_TRUE(n) << n.error().message;
    // A read of zero bytes marks the end; an error also stops the loop, after the line above has
    // recorded the failure.
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<char*>(buffer), *n);
  }
}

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
  // The first star unwraps the result, the second the pointer to the stream.
  return read_all(**stream);
}

TEST(Archive, DecodesNamesByTheirEncoding) {
  const Archive archive = open_fixture("names.zip");
  EXPECT_EQ(names(archive), (std::vector<std::string>{
                                "caf\u00e9 \u00df.txt",      // code page 437
                                "na\u00efve.txt",            // UTF-8 flag
                                "bad\uFFFD\uFFFD.txt",       // invalid UTF-8
                                "\u00fcn\u00efcode.txt",     // 0x7075 field
                                "stale.txt",                 // field's CRC off
                            }));
}

TEST(Archive, ListsADuplicateNameOnceWhereItFirstAppearsWithItsLastData) {
  const Archive archive = open_fixture("duplicates.zip");
  EXPECT_EQ(names(archive), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Index 0 is the place of the first a.txt, yet the bytes are those of the later one.
  EXPECT_EQ(data(archive, 0), "second");
  EXPECT_EQ(data(archive, 1), "b");
}

TEST(Archive, StopsReadingOneEntryPastTheLimitItWasGiven) {
  // The extra entry lets a caller tell "over the limit" from "exactly at it": 1000 entries with
  // limit 10 give 11, with limit 1000 they give 1000.
  EXPECT_EQ(open_fixture("entries-1000.zip", 10).size(), 11u);
  EXPECT_EQ(open_fixture("entries-1000.zip", 1000).size(), 1000u);
  // Duplicates count once, so they do not trip the limit.
  EXPECT_EQ(open_fixture("duplicates.zip", 2).size(), 2u);
}

TEST(Archive, ReadsZip64RecordsAndExtraField) {
  const Archive archive = open_fixture("zip64.zip");
  EXPECT_EQ(names(archive),
            (std::vector<std::string>{"small.txt", "plain.txt"}));
  // 29 is the length of the text expected on the next line.
  EXPECT_EQ(archive.entry(0)->uncompressed_size, 29u);
  EXPECT_EQ(data(archive, 0), "through the ZIP64 extra field");
  EXPECT_EQ(data(archive, 1), "ordinary header");
}

TEST(Archive, FindsTheEndRecordBehindTheLongestComment) {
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
  // 0120000 is the symbolic link type and 0777 its permissions; the MS-DOS entry below comes out
  // as a regular file, 0100000 with 0644.
  EXPECT_EQ(unix_link.entry(0)->unix_mode, 0120777u);
  const Archive dos_link = open_fixture("symlink-msdos.zip");
  EXPECT_EQ(dos_link.entry(0)->unix_mode, 0100644u);

  const Archive dirs = open_fixture("directories.zip");
  EXPECT_TRUE(dirs.entry(0)->is_directory);   // "empty/"
  EXPECT_FALSE(dirs.entry(1)->is_directory);  // "deep/er/file.txt"
  // A trailing backslash marks a directory here just as "/" does for entry 0.
  EXPECT_TRUE(dirs.entry(3)->is_directory);   // "dosdir\"
  EXPECT_EQ(dirs.entry(3)->unix_mode, 040755u);
}

TEST(UnixMode, FollowsTheHostThatMadeTheEntry) {
  struct Case {
    uint16_t made_by;
    uint32_t attributes;
    std::optional<uint32_t> mode;
  };
  // The high byte of made_by is the host and the low byte the Zip version, so 3 << 8 | 20 is Unix
  // with version 2.0. For MS-DOS the low attribute bits count: 0x01 is read-only and turns 0644
  // into 0444, 0x10 is a directory.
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
  const Archive encrypted = open_fixture("encrypted-last.zip");
  // Refusal is per entry: the archive opens and entry 1 can be fetched although entry 2 is
  // encrypted.
  EXPECT_TRUE(encrypted.entry(1));
  EXPECT_EQ(encrypted.entry(2).error().message,
            "unsupported Zip archive: Password required to decrypt file");
  const Archive unknown = open_fixture("unknown-method.zip");
  EXPECT_EQ(unknown.entry(1).error().message,
            "unsupported Zip archive: Compression method not supported");
}

}  // namespace
}  // namespace zelkon::zip
