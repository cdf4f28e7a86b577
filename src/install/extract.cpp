#include "install/extract.h"

#include <fcntl.h>

#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "common/printable.h"
#include "common/error_kind.h"
#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "install/entry_path.h"
#include "zip/archive.h"

namespace zelkon {

namespace {

constexpr uint32_t FILE_TYPE_MASK = 0xF000;
constexpr uint32_t SYMLINK_TYPE = 0xA000;
constexpr size_t COPY_BUFFER_SIZE = 65536;

// Files up to this size are kept in memory as they are written, up to the
// total below, so that the digest does not open and read them again: for
// an archive of a thousand files of 1 KiB that took a tenth of the install.
constexpr uint64_t KEPT_FILE_LIMIT = 64 * 1024;
constexpr uint64_t KEPT_TOTAL_LIMIT = 2 * 1024 * 1024;

// A count of bytes as people read it: 52,428,800.
std::string with_thousands(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// "the archive A, at its entry "E"": where in the archive a fault lies.
std::string entry_place(const std::string& archive, std::string_view entry) {
  return cat("the archive ", printable(archive), ", at its entry \"", printable(entry), "\"");
}

// The reader's refusals of a damaged or unreadable archive name neither the
// file nor the entry; the line beneath the reader's message says where.
Error placed(const Error& error, const std::string& place) {
  if (!error.message.starts_with("invalid Zip archive") &&
      !error.message.starts_with("unsupported Zip archive")) {
    return error;
  }
  Error line{place, error.cause};
  return Error{error.message, std::make_shared<const Error>(std::move(line))};
}

// A refusal of the archive's contents, with the entry at fault and what to
// do about it beneath: `why` follows "entry "E" of A".
std::unexpected<Error> refuse_content(const char* message, const std::string& archive,
                                      const zip::Entry& entry, std::string_view why) {
  return fail(Error{cat("entry \"", printable(entry.name), "\" of ", printable(archive), why),
                    nullptr}
                  .wrap(message));
}

// The archive's entries, each opened and checked. Every entry is opened
// before the total is judged, so that an entry that cannot be read is
// reported as such even behind one that is too large; all of it happens
// before anything is written.
Result<std::vector<zip::Entry>> checked_entries(const zip::Archive& archive,
                                                const std::string& path) {
  std::vector<zip::Entry> entries;
  entries.reserve(archive.size());
  uint64_t total = 0;
  bool overflow = false;
  for (size_t i = 0; i < archive.size(); ++i) {
    auto entry = archive.entry(i);
    if (!entry) {
      return fail(placed(entry.error(), entry_place(path, archive.name(i))));
    }
    overflow |= __builtin_add_overflow(total, entry->uncompressed_size, &total);
    entries.push_back(std::move(*entry));
  }
  if (overflow || total > ARCHIVE_SIZE_LIMIT) {
    const std::string declared =
        overflow ? "more than 18,446,744,073,709,551,615" : with_thousands(total);
    return fail(Error{cat(printable(path), " declares ", declared,
                          " bytes uncompressed; the limit is ",
                          with_thousands(ARCHIVE_SIZE_LIMIT),
                          " bytes. A widget directory has no such limit: install the "
                          "widget from its directory"),
                      nullptr}
                    .wrap("archive exceeds uncompressed size limit"));
  }
  return entries;
}

// The files this extraction created, and the contents of the small ones,
// which are what those files hold: each file is created here exclusively,
// so no two of the paths kept name one file. A repeated path is a later
// entry for the same file. A file that is there though no entry wrote its
// path means the file system took two names for one (it folds case, say):
// from then on nothing is kept, and the digest reads every file.
class WrittenFiles {
 public:
  // Opens `name` in `dir` for writing, the file of the entry at `relative`.
  Result<fs::Fd> create(int dir, const std::string& name, const std::string& relative) {
    const bool repeated = !paths_.insert(relative).second;
    forget(relative);
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_NOFOLLOW;
    auto file = fs::open_at(dir, name, FLAGS | (repeated ? O_TRUNC : O_EXCL), 0666);
    if (!file && !repeated && is_os_error(file.error(), EEXIST)) {
      trusted_ = false;
      kept_.clear();
      // Written over as before; a directory there is refused by the open.
      file = fs::open_at(dir, name, FLAGS | O_TRUNC, 0666);
    }
    return file;
  }

  // Where to keep the contents of `relative`, which are `size` bytes, or
  // null where they are not to be kept.
  std::string* keep(const std::string& relative, uint64_t size) {
    if (!trusted_ || size > KEPT_FILE_LIMIT || kept_bytes_ + size > KEPT_TOTAL_LIMIT) {
      return nullptr;
    }
    kept_bytes_ += size;
    std::string& bytes = kept_[relative];
    bytes.reserve(size);
    return &bytes;
  }

  KnownContents take() { return std::move(kept_); }

 private:
  void forget(const std::string& relative) {
    const auto it = kept_.find(relative);
    if (it == kept_.end()) return;
    kept_bytes_ -= it->second.size();
    kept_.erase(it);
  }

  std::unordered_set<std::string> paths_;
  KnownContents kept_;
  uint64_t kept_bytes_ = 0;
  bool trusted_ = true;
};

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

// Copies `data` into `fd` and, where `kept` is given, onto its end.
Status copy_data(zip::ByteStream& data, int fd, std::vector<uint8_t>& buffer,
                 std::string* kept) {
  for (;;) {
    auto n = data.read(buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    const std::string_view chunk(reinterpret_cast<const char*>(buffer.data()),
                                 *n);
    if (auto w = fs::write_to_file(fd, chunk); !w) return w;
    if (kept) kept->append(chunk);
  }
}

// An entry that the file system refuses (a name too long, a file where a
// directory of the same name went before, or the other way round) is named
// in the report, since the system's own text names nothing.
std::unexpected<Error> refuse_entry(const zip::Entry& entry,
                                    const Error& cause) {
  return fail(cause.wrap(
      cat("cannot extract the archive entry ", printable(entry.name))));
}

// Where the files go and what was written.
struct Extraction {
  Extraction(int destination, const std::string& archive)
      : directories(destination), archive(archive) {}

  OpenDirectories directories;
  const std::string& archive;  // the path as given, for messages
  WrittenFiles written;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(COPY_BUFFER_SIZE);
};

// The entry's name was checked; permissions stored in the archive are not
// applied, so the file gets the default mode.
Status write_file(const zip::Archive& archive, const zip::Entry& entry,
                  Extraction& run, std::span<const std::string> components) {
  if (components.empty()) {
    // "", "." or "./": a file entry with no name to give the file.
    return refuse_content("archive contains a file entry without a name", run.archive, entry,
                          " has no name: make the archive again");
  }
  std::string relative;
  for (const std::string& component : components) relative = fs::join(relative, component);
  const std::string name = components.back();
  components = components.first(components.size() - 1);
  auto dir = run.directories.enter(components);
  if (!dir) return refuse_entry(entry, dir.error());
  auto data = archive.data(entry);
  if (!data) return fail(placed(data.error(), entry_place(run.archive, entry.name)));
  auto file = run.written.create(*dir, name, relative);
  if (!file) return refuse_entry(entry, file.error());
  auto copied = copy_data(**data, file->get(), run.buffer,
                          run.written.keep(relative, entry.uncompressed_size));
  if (!copied) return fail(placed(copied.error(), entry_place(run.archive, entry.name)));
  return {};
}

Status extract_entry(const zip::Archive& archive, const zip::Entry& entry,
                     Extraction& run) {
  auto components = entry_path(entry.name);
  if (!components) {
    return refuse_content("archive contains an unsafe path", run.archive, entry,
                          " would land outside the widget");
  }
  if (entry.unix_mode &&
      (*entry.unix_mode & FILE_TYPE_MASK) == SYMLINK_TYPE) {
    return refuse_content("archive contains a symlink", run.archive, entry,
                          " is a symbolic link: put the file it points to in its place");
  }
  if (entry.is_directory) {
    auto dir = run.directories.enter(*components);
    if (!dir) return refuse_entry(entry, dir.error());
    return {};
  }
  return write_file(archive, entry, run, *components);
}

}  // namespace

Status extract_archive(const std::string& archive, const std::string& destination,
                       KnownContents* written) {
  // Non-blocking, so that a FIFO in the archive's place is refused as "not a
  // file" instead of waiting forever for a writer; regular files ignore it.
  auto file = fs::open(archive, O_RDONLY | O_NONBLOCK);
  if (!file) {
    return fail(file.error().wrap(cat("cannot open ", printable(archive))));
  }
  return extract_archive(std::move(*file), archive, destination, written);
}

Status extract_archive(fs::Fd file, const std::string& archive,
                       const std::string& destination, KnownContents* written) {
  auto zip = zip::Archive::open(std::move(file), ARCHIVE_FILE_LIMIT);
  if (!zip) return fail(placed(zip.error(), cat("the archive ", printable(archive))));
  if (zip->size() > ARCHIVE_FILE_LIMIT) {
    return fail("archive exceeds file limit");
  }
  auto entries = checked_entries(*zip, archive);
  if (!entries) return fail(entries.error());
  auto dest = fs::open(destination, O_RDONLY | O_DIRECTORY);
  if (!dest) return fail(dest.error());
  Extraction run(dest->get(), archive);
  for (const zip::Entry& entry : *entries) {
    if (auto done = extract_entry(*zip, entry, run); !done) return done;
  }
  if (written) *written = run.written.take();
  return {};
}

}  // namespace zelkon
