#include "store/owned_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "common/fs/anonymous_file.h"
#include "common/error_kind.h"
#include "common/fs/file_lock.h"
#include "common/fs.h"
#include "common/text.h"

namespace zelkon {

namespace {

// A mark is a line of JSON; anything larger is not one of ours.
constexpr size_t MAX_MARK_SIZE = 4096;

Result<std::string> mark_text(std::string_view purpose, const Json& note) {
  Json mark = note;
  mark["format"] = 1;
  mark["made_by"] = "zelkon";
  mark["purpose"] = std::string(purpose);
  auto text = to_compact_text(mark);
  if (text) *text += '\n';
  return text;
}

// Writes the mark at `path` where no file is, locked before anyone can see
// it, and open to this user alone, so that no one else can hold its lock and
// keep the directory from being cleared: built without a name and linked once complete, or, where the file
// system cannot do that, created in place and filled at once.
Result<fs::Fd> place_mark(const std::string& parent, const std::string& path,
                          std::string_view text) {
  auto anonymous = fs::open_anonymous(parent);
  if (anonymous) {
    if (auto w = fs::write_to_file(anonymous->get(), text); !w) return fail(w.error());
    if (auto l = fs::lock_exclusive(anonymous->get()); !l) return fail(l.error());
    if (auto linked = fs::link_anonymous(anonymous->get(), path); linked) {
      return anonymous;
    } else if (!is_os_error(linked.error(), ENOENT)) {
      return fail(linked.error());  // without /proc: made in place below
    }
  } else if (!is_os_error(anonymous.error(), EOPNOTSUPP) &&
             !is_os_error(anonymous.error(), EISDIR)) {
    return fail(anonymous.error());
  }
  auto fd = fs::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!fd) return fail(fd.error());
  auto filled = fs::lock_exclusive(fd->get());
  if (filled) filled = fs::write_to_file(fd->get(), text);
  if (!filled) {
    fs::discard_file(path);
    return fail(filled.error());
  }
  return fd;
}

bool member_is(const Json& object, const char* key, std::string_view value) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() &&
         it->get_ref<const std::string&>() == value;
}

// The object in the mark `name` of the directory open at `dir_fd`, with the
// mark locked, when it is one of ours for `purpose` and its owner has ended.
std::optional<std::pair<Json, fs::Fd>> read_mark(int dir_fd,
                                                 const std::string& name,
                                                 std::string_view purpose) {
  // O_NONBLOCK: a FIFO in a mark's place must not hang the sweep.
  auto fd = fs::open_at(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) return std::nullopt;
  auto st = fs::fstat(fd->get());
  if (!st || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid() ||
      st->st_size > static_cast<off_t>(MAX_MARK_SIZE)) {
    return std::nullopt;
  }
  auto free = fs::try_lock_exclusive(fd->get());
  if (!free || !*free) return std::nullopt;
  // Taken after the lock: a mark removed and made again meanwhile under
  // the same name is another owner's, and its lock is not the one held.
  auto named = fs::lstat_at(dir_fd, name);
  if (!named || named->st_dev != st->st_dev || named->st_ino != st->st_ino) {
    return std::nullopt;
  }
  std::string text(MAX_MARK_SIZE, '\0');
  auto n = fs::read_at(fd->get(), text, 0);
  if (!n) return std::nullopt;
  text.resize(*n);
  auto mark = parse_json(text);
  if (!mark || !mark->is_object() || !member_is(*mark, "made_by", "zelkon") ||
      !member_is(*mark, "purpose", purpose)) {
    return std::nullopt;
  }
  return std::pair{std::move(*mark), std::move(*fd)};
}

// Deletes `path` and then its mark; the mark stays while `path` does.
void remove_marked(const std::string& path, const std::string& mark_path) {
  (void)fs::remove_tree(path);
  if (!fs::lstat(path)) (void)fs::remove_file(mark_path);
}

}  // namespace

Result<OwnedDirectory> OwnedDirectory::create(const std::string& parent,
                                              std::string_view prefix,
                                              std::string_view purpose,
                                              const Json& note) {
  auto text = mark_text(purpose, note);
  if (!text) return fail(text.error());
  // In a directory that others may write ($TMPDIR), either name may be
  // taken by someone watching it between our two steps: then another name.
  constexpr int ATTEMPTS = 100;
  for (int attempt = 1;; ++attempt) {
    std::string path = fs::join(parent, cat(prefix, fs::random_name_suffix()));
    std::string mark = path + std::string(MARK_SUFFIX);
    // A mark must never name a directory that is not ours.
    if (fs::lstat(path) || fs::lstat(mark)) {
      if (attempt == ATTEMPTS) return fail_os(EEXIST);
      continue;
    }
    auto lock = place_mark(parent, mark, *text);
    if (!lock) {
      if (is_os_error(lock.error(), EEXIST) && attempt < ATTEMPTS) continue;
      return fail(lock.error());
    }
    if (auto made = fs::make_directory(path); !made) {
      fs::discard_file(mark);
      if (is_os_error(made.error(), EEXIST) && attempt < ATTEMPTS) continue;
      return fail(made.error());
    }
    return OwnedDirectory(std::move(path), std::move(mark), std::move(*lock));
  }
}

OwnedDirectory::OwnedDirectory(OwnedDirectory&& other) noexcept
    : path_(std::move(other.path_)),
      mark_(std::move(other.mark_)),
      lock_(std::move(other.lock_)) {
  other.path_.clear();
}

OwnedDirectory::~OwnedDirectory() {
  if (path_.empty()) return;
  try {
    remove_marked(path_, mark_);
  } catch (...) {
    // Out of memory: the mark stays for the next sweep.
  }
}

std::vector<Leftover> find_leftovers(const std::string& parent,
                                     std::string_view prefix,
                                     std::string_view purpose) {
  std::vector<Leftover> found;
  auto dir = fs::open(parent.empty() ? "." : parent, O_RDONLY | O_DIRECTORY);
  if (!dir) return found;
  auto entries = fs::list_directory_at(dir->get());
  if (!entries) return found;
  for (const fs::DirEntry& entry : *entries) {
    const std::string& name = entry.name;
    if (!name.starts_with(prefix) || !name.ends_with(MARK_SUFFIX) ||
        name.size() == prefix.size() + MARK_SUFFIX.size()) {
      continue;
    }
    auto mark = read_mark(dir->get(), name, purpose);
    if (!mark) continue;
    const std::string directory =
        name.substr(0, name.size() - MARK_SUFFIX.size());
    // Another user's tree is never ours, whatever stands beside it: one
    // made in the moment between our mark and our directory. The mark,
    // ours and free, goes alone.
    auto st = fs::lstat_at(dir->get(), directory);
    if (st && st->st_uid != ::geteuid()) {
      (void)fs::remove_file(fs::join(parent, name));
      continue;
    }
    found.push_back(Leftover{fs::join(parent, directory),
                             std::move(mark->first), fs::join(parent, name),
                             std::move(mark->second)});
  }
  return found;
}

void remove_leftover(const Leftover& leftover) {
  remove_marked(leftover.path, leftover.mark_path);
}

void sweep_leftovers(const std::string& parent, std::string_view prefix,
                     std::string_view purpose) {
  for (const Leftover& leftover : find_leftovers(parent, prefix, purpose)) {
    remove_leftover(leftover);
  }
}

}  // namespace zelkon
