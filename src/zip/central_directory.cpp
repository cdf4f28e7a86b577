#include "zip/central_directory.h"

#include <array>

#include "zip/entry_name.h"
#include "zip/extra_field.h"
#include "zip/le_bytes.h"

namespace zelkon::zip {

namespace {

constexpr uint32_t HEADER_SIGNATURE = 0x02014b50;
constexpr size_t HEADER_SIZE = 46;
// The record that may close the directory: its signature, the size of its
// data (two bytes) and the data. zelkon cannot check such a signature and
// passes over it, as over the archive's comment.
constexpr uint32_t DIGITAL_SIGNATURE = 0x05054b50;
constexpr size_t DIGITAL_SIGNATURE_HEAD = 6;
constexpr uint32_t ZIP64_MARK = 0xFFFFFFFF;

std::unexpected<Error> fail_bad_zip64() {
  return fail("invalid Zip archive: bad ZIP64 extra field");
}

// Replaces each 32-bit field that holds the ZIP64 mark by the next 64-bit
// value of the ZIP64 extra field, in the order the format fixes.
Status apply_zip64(DirectoryRecord& record, std::span<const uint8_t> extra) {
  const bool needed = record.uncompressed_size == ZIP64_MARK ||
                      record.compressed_size == ZIP64_MARK ||
                      record.local_header_offset == ZIP64_MARK;
  if (!needed) return {};
  const auto field = find_extra_field(extra, ZIP64_EXTRA_ID);
  if (!field) return fail_bad_zip64();
  size_t at = 0;
  for (uint64_t* value : {&record.uncompressed_size, &record.compressed_size,
                          &record.local_header_offset}) {
    if (*value != ZIP64_MARK) continue;
    if (field->size() - at < 8) return fail_bad_zip64();
    *value = le64(*field, at);
    at += 8;
  }
  return {};
}

// Whether `head`, read at `offset`, starts a digital signature record
// that ends exactly where the directory does.
bool closes_directory(std::span<const uint8_t> head, uint64_t offset, uint64_t end) {
  return head.size() >= DIGITAL_SIGNATURE_HEAD && le32(head, 0) == DIGITAL_SIGNATURE &&
         end - offset - DIGITAL_SIGNATURE_HEAD == le16(head, 4);
}

// The header at `offset`, and where the next one starts; nothing where the
// digital signature record takes the rest of the directory.
Result<std::optional<DirectoryRecord>> read_header(const ArchiveFile& file,
                                                   uint64_t& offset, uint64_t end) {
  if (end - offset < HEADER_SIZE) {
    std::array<uint8_t, DIGITAL_SIGNATURE_HEAD> head;
    if (end - offset >= head.size() && file.read_at(offset, head) &&
        closes_directory(head, offset, end)) {
      offset = end;
      return std::nullopt;
    }
    return fail("invalid Zip archive: truncated central directory");
  }
  std::array<uint8_t, HEADER_SIZE> fixed;
  if (auto r = file.read_at(offset, fixed); !r) return fail(r.error());
  if (le32(fixed, 0) != HEADER_SIGNATURE) {
    if (closes_directory(fixed, offset, end)) {
      offset = end;
      return std::nullopt;
    }
    return fail("invalid Zip archive: bad central directory header");
  }
  const size_t name_size = le16(fixed, 28);
  const size_t extra_size = le16(fixed, 30);
  const size_t comment_size = le16(fixed, 32);
  const uint64_t variable = name_size + extra_size + comment_size;
  if (end - offset - HEADER_SIZE < variable) {
    return fail("invalid Zip archive: truncated central directory");
  }
  auto bytes = file.read_range(offset + HEADER_SIZE, name_size + extra_size);
  if (!bytes) return fail(bytes.error());
  offset += HEADER_SIZE + variable;

  const std::string_view raw_name(reinterpret_cast<const char*>(bytes->data()),
                                  name_size);
  const auto extra = std::span(*bytes).subspan(name_size);
  DirectoryRecord record{
      .name = decode_entry_name(raw_name, le16(fixed, 8), extra),
      .version_made_by = le16(fixed, 4),
      .flags = le16(fixed, 8),
      .method = le16(fixed, 10),
      .crc32 = le32(fixed, 16),
      .external_attributes = le32(fixed, 38),
      .compressed_size = le32(fixed, 20),
      .uncompressed_size = le32(fixed, 24),
      .local_header_offset = le32(fixed, 42),
  };
  if (auto r = apply_zip64(record, extra); !r) return fail(r.error());
  return record;
}

}  // namespace

Result<std::optional<DirectoryRecord>> DirectoryReader::next() {
  auto record = read_header(file_, offset_, end_);
  if (record && *record) ++headers_;
  return record;
}

Status DirectoryReader::check_count() const {
  if (!count_agrees(location_, headers_)) {
    return fail("invalid Zip archive: entry count does not match the central directory");
  }
  return {};
}

bool count_agrees(const DirectoryLocation& location, uint64_t headers) {
  if (location.zip64) return location.count == headers;
  return location.count == (headers & 0xFFFF);
}

}  // namespace zelkon::zip
