#include "install/extract.h"

#include <fcntl.h>

#include <span>
#include <vector>

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"
#include "zip/archive.h"
#include "install/entry_path.h"

namespace zelkon {

namespace {

constexpr uint32_t FILE_TYPE_MASK = 0xF000;
constexpr uint32_t SYMLINK_TYPE = 0xA000;
constexpr size_t COPY_BUFFER_SIZE = 65536;

// Every entry is opened before the total is judged, so that an entry that
// cannot be read is reported as such even behind one that is too large; all
// of it happens before anything is written.
Status check_declared_size(const zip::Archive& archive) {
  uint64_t total = 0;
  bool overflow = false;
  for (size_t i = 0; i < archive.size(); ++i) {
    auto entry = archive.entry(i);
    if (!entry) return fail(entry.error());
    overflow |= __builtin_add_overflow(total, entry->uncompressed_size, &total);
  }
  if (overflow || total > ARCHIVE_SIZE_LIMIT) {
    return fail("archive exceeds uncompressed size limit");
  }
  return {};
}

// Opens the directory `name` inside `parent`, creating it when missing. A
// symbolic link there, whoever made it, is refused rather than followed, so
// no entry can be steered outside the destination.
Result<fs::Fd> enter_directory(int parent, const std::string& name) {
  if (!fs::lstat_at(parent, name)) {
    if (auto made = fs::make_directory_at(parent, name); !made) {
      return fail(made.error());
    }
  }
  return fs::open_directory_at(parent, name);
}

// The directories of the entry extracted last, kept open: an archive lists
// the entries of a folder together, and each entry would otherwise open
// its whole path again. Each was entered as enter_directory enters one, so
// keeping it open follows no link. Only the first levels are kept, which
// bounds the descriptors whatever the depth of a hostile archive.
class OpenDirectories {
 public:
  explicit OpenDirectories(int destination) : destination_(destination) {}

  // The directory reached from the destination through `components`, each
  // created when missing; open until the next call.
  Result<int> enter(std::span<const std::string> components) {
    size_t same = 0;
    while (same < names_.size() && same < components.size() &&
           names_[same] == components[same]) {
      ++same;
    }
    names_.resize(same);
    kept_.resize(same);
    int dir = kept_.empty() ? destination_ : kept_.back().get();
    for (size_t i = same; i < components.size(); ++i) {
      auto next = enter_directory(dir, components[i]);
      if (!next) return fail(next.error());
      if (kept_.size() == i && i < MAX_KEPT) {
        names_.push_back(components[i]);
        kept_.push_back(std::move(*next));
        dir = kept_.back().get();
      } else {
        deeper_ = std::move(*next);
        dir = deeper_.get();
      }
    }
    return dir;
  }

 private:
  static constexpr size_t MAX_KEPT = 16;
  int destination_;
  std::vector<std::string> names_;  // the path of kept_, level by level
  std::vector<fs::Fd> kept_;
  fs::Fd deeper_;  // the last directory below the kept levels
};

Status copy_data(zip::ByteStream& data, int fd, std::vector<uint8_t>& buffer) {
  for (;;) {
    auto n = data.read(buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    const std::string_view chunk(reinterpret_cast<const char*>(buffer.data()),
                                 *n);
    if (auto w = fs::write_to_file(fd, chunk); !w) return w;
  }
}

// An entry that the file system refuses (a name too long, a file where a
// directory of the same name went before, or the other way round) is named
// in the report, since the system's own text names nothing.
std::unexpected<Error> refuse_entry(const zip::Entry& entry,
                                    const Error& cause) {
  return fail(cause.wrap(
      cat("cannot extract the archive entry ", utf8_lossy(entry.name))));
}

// The entry's name was checked; permissions stored in the archive are not
// applied, so the file gets the default mode.
Status write_file(const zip::Archive& archive, const zip::Entry& entry,
                  OpenDirectories& directories,
                  std::span<const std::string> components,
                  std::vector<uint8_t>& buffer) {
  const std::string name = components.empty() ? "." : components.back();
  if (!components.empty()) components = components.first(components.size() - 1);
  auto dir = directories.enter(components);
  if (!dir) return refuse_entry(entry, dir.error());
  auto data = archive.data(entry);
  if (!data) return fail(data.error());
  auto file = fs::open_at(*dir, name,
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!file) return refuse_entry(entry, file.error());
  return copy_data(**data, file->get(), buffer);
}

Status extract_entry(const zip::Archive& archive, size_t index,
                     OpenDirectories& directories, std::vector<uint8_t>& buffer) {
  auto entry = archive.entry(index);
  if (!entry) return fail(entry.error());
  auto components = entry_path(entry->name);
  if (!components) return fail(components.error());
  if (entry->unix_mode &&
      (*entry->unix_mode & FILE_TYPE_MASK) == SYMLINK_TYPE) {
    return fail("archive contains a symlink");
  }
  if (entry->is_directory) {
    auto dir = directories.enter(*components);
    if (!dir) return refuse_entry(*entry, dir.error());
    return {};
  }
  return write_file(archive, *entry, directories, *components, buffer);
}

}  // namespace

Status extract_archive(const std::string& archive,
                       const std::string& destination) {
  // Non-blocking, so that a FIFO in the archive's place is refused as "not a
  // file" instead of waiting forever for a writer; regular files ignore it.
  auto file = fs::open(archive, O_RDONLY | O_NONBLOCK);
  if (!file) {
    return fail(file.error().wrap(cat("cannot open ", utf8_lossy(archive))));
  }
  auto zip = zip::Archive::open(std::move(*file), ARCHIVE_FILE_LIMIT);
  if (!zip) return fail(zip.error());
  if (zip->size() > ARCHIVE_FILE_LIMIT) {
    return fail("archive exceeds file limit");
  }
  if (auto sized = check_declared_size(*zip); !sized) return sized;
  auto dest = fs::open(destination, O_RDONLY | O_DIRECTORY);
  if (!dest) return fail(dest.error());
  std::vector<uint8_t> buffer(COPY_BUFFER_SIZE);
  OpenDirectories directories(dest->get());
  for (size_t i = 0; i < zip->size(); ++i) {
    if (auto done = extract_entry(*zip, i, directories, buffer); !done) {
      return done;
    }
  }
  return {};
}

}  // namespace zelkon
