#include "zip/end_record.h"

#include <algorithm>
#include <array>
#include <optional>

#include "zip/le_bytes.h"

namespace zelkon::zip {

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr size_t END_SIZE = 22;
constexpr size_t ZIP64_END_SIZE = 56;
constexpr size_t ZIP64_LOCATOR_SIZE = 20;
constexpr size_t MAX_COMMENT = 65535;

std::unexpected<Error> fail_multi_volume() {
  return fail("unsupported Zip archive: Multi-volume archives are not supported");
}

// Offset, within `tail`, of the end record. A record whose comment reaches
// exactly to the end of the file is preferred; one followed by stray bytes is
// accepted when there is no such record. Scanning runs backwards so that the
// comment, which comes last, cannot hide the real record behind a fake one
// unless the fake also accounts for the rest of the file.
std::optional<size_t> find_end_record(std::span<const uint8_t> tail) {
  if (tail.size() < END_SIZE) return std::nullopt;
  std::optional<size_t> loose;
  for (size_t at = tail.size() - END_SIZE + 1; at-- > 0;) {
    if (le32(tail, at) != END_SIGNATURE) continue;
    const size_t comment = le16(tail, at + 20);
    if (at + END_SIZE + comment == tail.size()) return at;
    if (!loose && at + END_SIZE + comment < tail.size()) loose = at;
  }
  return loose;
}

// Only these records say how many disks there are: the classic end record of
// a ZIP64 archive may hold placeholders (0xFFFF) in its disk and count
// fields, as APPNOTE allows.
Result<DirectoryLocation> read_zip64_end(const ArchiveFile& file,
                                         uint64_t locator_offset) {
  auto locator = file.read_range(locator_offset, ZIP64_LOCATOR_SIZE);
  if (!locator) return fail(locator.error());
  if (le32(*locator, 4) != 0 || le32(*locator, 16) > 1) {
    return fail_multi_volume();
  }
  const uint64_t end_offset = le64(*locator, 8);
  auto end = file.read_range(end_offset, ZIP64_END_SIZE);
  if (!end) return fail(end.error());
  if (le32(*end, 0) != ZIP64_END_SIGNATURE) {
    return fail("invalid Zip archive: bad ZIP64 end of central directory");
  }
  if (le32(*end, 16) != 0 || le32(*end, 20) != 0 ||
      le64(*end, 24) != le64(*end, 32)) {
    return fail_multi_volume();
  }
  return DirectoryLocation{.offset = le64(*end, 48),
                           .size = le64(*end, 40),
                           .count = le64(*end, 32),
                           .zip64 = true};
}

Result<DirectoryLocation> read_end(const ArchiveFile& file,
                                   std::span<const uint8_t> tail,
                                   uint64_t end_offset) {
  // A ZIP64 archive keeps placeholder values here; the locator right before
  // the record says where the real ones are.
  if (end_offset >= ZIP64_LOCATOR_SIZE) {
    const uint64_t locator_offset = end_offset - ZIP64_LOCATOR_SIZE;
    std::array<uint8_t, 4> signature;
    if (auto r = file.read_at(locator_offset, signature); !r) return fail(r.error());
    if (le32(signature, 0) == ZIP64_LOCATOR_SIGNATURE) {
      return read_zip64_end(file, locator_offset);
    }
  }
  if (le16(tail, 4) != 0 || le16(tail, 6) != 0 ||
      le16(tail, 8) != le16(tail, 10)) {
    return fail_multi_volume();
  }
  return DirectoryLocation{.offset = le32(tail, 16),
                           .size = le32(tail, 12),
                           .count = le16(tail, 10)};
}

}  // namespace

Result<DirectoryLocation> find_central_directory(const ArchiveFile& file) {
  const uint64_t tail_size =
      std::min<uint64_t>(file.size(), MAX_COMMENT + END_SIZE);
  const uint64_t tail_offset = file.size() - tail_size;
  auto tail = file.read_range(tail_offset, static_cast<size_t>(tail_size));
  if (!tail) return fail(tail.error());
  const auto at = find_end_record(*tail);
  if (!at) return fail("invalid Zip archive: could not find central directory end");
  const std::span<const uint8_t> record = std::span(*tail).subspan(*at);
  auto location = read_end(file, record, tail_offset + *at);
  if (!location) return location;
  if (!file.contains(location->offset, location->size)) {
    return fail("invalid Zip archive: central directory lies outside the file");
  }
  return location;
}

}  // namespace zelkon::zip
