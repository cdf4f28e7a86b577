/*
 * Opens an archive by its central directory and hands out its entries and their data. open() reads
 * all records up front, but looks at no local header. entry() checks one record and finds where
 * its data start, and data() then chains a range of the file, a decoder and a checking reader into
 * one stream. Callers go through them in that order, since data() relies on the offset and method
 * that entry() has checked.
 */
#include "zip/archive.h"

#include <array>
#include <cstdint>
#include <unordered_map>

#include "zip/end_record.h"
#include "zip/entry_mode.h"
#include "zip/entry_reader.h"
#include "zip/le_bytes.h"
#include "zip/methods.h"

namespace zelkon::zip {

namespace {

constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr size_t LOCAL_HEADER_SIZE = 30;
constexpr uint16_t ENCRYPTED_FLAG = 1u << 0;

// The entry list: one record per distinct name (see Archive::open). A list
// cut short at the limit is refused by its caller, so only a complete one is
// held to the end record's count.
Result<std::vector<DirectoryRecord>> read_entry_list(
    DirectoryReader& reader, size_t max_entries) {
  std::vector<DirectoryRecord> list;
  std::unordered_map<std::string, size_t> position;
  // The comparison lets the list grow one past the limit, which is how a caller tells that it was
  // exceeded: with a limit of 2, reading stops at 3 names.
  while (!reader.done() && list.size() <= max_entries) {
    auto record = reader.next();
    if (!record) return fail(record.error());
    if (!*record) continue;  // the directory's signature closed it
    // The key is a copy of the name, made before the record is moved, and the value is the index
    // the record is about to take. Headers a, b, a give the list a, b, with the third header's
    // record at index 0.
    const auto [it, added] = position.try_emplace((*record)->name, list.size());
    if (added) {
      list.push_back(std::move(**record));
    } else {
      list[it->second] = std::move(**record);
    }
  }
  if (list.size() <= max_entries) {
    // The reader counts headers, repeated names included, so the list's own size would not do for
    // this check.
    if (auto r = reader.check_count(); !r) return fail(r.error());
  }
  return list;
}

bool is_directory_name(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Only the lengths of the local header's name and extra field are used:
// they say where the data start. Everything else the local header claims
// defers to the central directory.
Result<uint64_t> locate_data(const ArchiveFile& file,
                             const DirectoryRecord& record) {
  std::array<uint8_t, LOCAL_HEADER_SIZE> header;
  if (auto r = file.read_at(record.local_header_offset, header); !r) {
    return fail("invalid Zip archive: local header lies outside the file");
  }
  if (le32(header, 0) != LOCAL_HEADER_SIGNATURE) {
    return fail("invalid Zip archive: bad local header");
  }
  // The sum cannot wrap: the header was just read from inside the file, and the two lengths add at
  // most 65535 each. A header at 0 with a 5-byte name and no extra field puts the data at 35.
  const uint64_t data_offset = record.local_header_offset + LOCAL_HEADER_SIZE +
                               le16(header, 26) + le16(header, 28);
  if (!file.contains(data_offset, record.compressed_size)) {
    return fail("invalid Zip archive: entry data lie outside the file");
  }
  return data_offset;
}

}  // namespace

Result<Archive> Archive::open(fs::Fd fd, size_t max_entries) {
  auto file = ArchiveFile::open(std::move(fd));
  if (!file) return fail(file.error());
  auto location = find_central_directory(*file);
  if (!location) return fail(location.error());
  DirectoryReader reader(*file, *location);
  auto list = read_entry_list(reader, max_entries);
  if (!list) return fail(list.error());
  // The file moves into the archive only now, after the reader working on it has finished.
  return Archive(std::move(*file), std::move(*list));
}

Result<Entry> Archive::entry(size_t index) const {
  // Unlike name(), at() throws on an index out of range.
  const DirectoryRecord& record = records_.at(index);
  if ((record.flags & ENCRYPTED_FLAG) || record.method == AES_ENCRYPTED) {
    return fail("unsupported Zip archive: Password required to decrypt file");
  }
  if (!is_supported_method(record.method)) {
    return fail("unsupported Zip archive: Compression method not supported");
  }
  auto data_offset = locate_data(file_, record);
  if (!data_offset) return fail(data_offset.error());
  return Entry{
      .name = record.name,
      .uncompressed_size = record.uncompressed_size,
      .unix_mode = unix_mode(record.version_made_by, record.external_attributes),
      .is_directory = is_directory_name(record.name),
      .method = record.method,
      .flags = record.flags,
      .crc32 = record.crc32,
      .data_offset = *data_offset,
      .compressed_size = record.compressed_size,
  };
}

Result<std::unique_ptr<ByteStream>> Archive::data(const Entry& entry) const {
  // The stream lives on the heap so that its address stays the same when its ownership passes to
  // the EntryReader, as the decoder was built on it.
  auto compressed = std::make_unique<RangeStream>(file_, entry.data_offset,
                                                  entry.compressed_size);
  auto decoded = make_decoder(entry.method, entry.flags,
                              entry.uncompressed_size, *compressed);
  if (!decoded) return fail(decoded.error());
  return std::make_unique<EntryReader>(
      std::move(compressed), std::move(*decoded),
      DataPromise{entry.name, entry.uncompressed_size, entry.crc32});
}

}  // namespace zelkon::zip
