#include "install/placement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "common/fs.h"
#include "common/text.h"
#include "install/version_record.h"
#include "store/registry/registry.h"
#include "store/trash.h"

namespace zelkon {

namespace {

constexpr std::string_view NOTE_NAME = "placed";
// A note is one line of digits; anything larger is not one.
constexpr size_t MAX_NOTE_SIZE = 256;

// Device, inode and, where the file system keeps it, birth time: an inode
// number freed by a deletion may be given to the next directory made, but
// not with the birth time of the one before.
std::optional<std::string> identity(const std::string& path) {
  struct statx st;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
      !S_ISDIR(st.stx_mode)) {
    return std::nullopt;
  }
  const bool born = (st.stx_mask & STATX_BTIME) != 0;
  return cat(st.stx_dev_major, ":", st.stx_dev_minor, ":", st.stx_ino, ":",
             born ? st.stx_btime.tv_sec : 0, ".",
             born ? st.stx_btime.tv_nsec : 0u, "\n");
}

std::string note_path(const std::string& staging) {
  return fs::join(staging, NOTE_NAME);
}

}  // namespace

Status note_payload(const std::string& staging, const std::string& payload) {
  const auto id = identity(payload);
  if (!id) return fail(cat("cannot identify the staged copy of ", payload));
  auto fd = fs::open(note_path(staging),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (!fd) return fail(fd.error());
  return fs::write_to_file(fd->get(), *id);
}

bool placed_from(const std::string& staging, const std::string& version_dir) {
  if (fs::lstat(fs::join(staging, "payload"))) return false;
  auto fd = fs::open(note_path(staging), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!fd) return false;
  std::string text(MAX_NOTE_SIZE, '\0');
  auto n = fs::read_at(fd->get(), text, 0);
  if (!n) return false;
  text.resize(*n);
  const auto id = identity(version_dir);
  return id && *id == text;
}

PlacedVersion::PlacedVersion(PlacedVersion&& other) noexcept
    : paths_(other.paths_),
      staging_(std::move(other.staging_)),
      version_dir_(std::move(other.version_dir_)),
      id_(std::move(other.id_)),
      version_(std::move(other.version_)),
      kept_(other.kept_) {
  other.version_dir_.clear();
}

bool PlacedVersion::recorded() const {
  auto entry = read_json_member(paths_.installations_path, id_);
  return entry && !entry->is_null() &&
         !lacks_record(Json{{id_, *entry}}, id_, version_);
}

PlacedVersion::~PlacedVersion() {
  if (version_dir_.empty() || kept_) return;
  try {
    if (recorded()) return;
    // Back into its staging directory, which goes with it when this ends: a
    // rename needs no new block or inode, so it works where the trash
    // cannot be made, on a full disk or in a data root that cannot be
    // written, which is often why the registry could not take the record.
    if (!fs::rename(version_dir_, fs::join(staging_.path(), "payload"))) {
      discard_tree(paths_, version_dir_);
    }
  } catch (...) {
    // Out of memory again: the mark below stays for the next install.
  }
  if (fs::lstat(version_dir_)) staging_.leave_for_sweep();
}

}  // namespace zelkon
