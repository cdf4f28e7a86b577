#include "install/placement.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "common/fs.h"
#include "common/fs/identity.h"
#include "common/text.h"
#include "install/version_record.h"
#include "store/registry/registry.h"
#include "store/trash.h"

namespace zelkon {

namespace {

constexpr std::string_view NOTE_NAME = "placed";
// A note is one line of digits; anything larger is not one.
constexpr size_t MAX_NOTE_SIZE = 256;

// The identity of the directory at `path`, when it is one and the file
// system can tell it from a directory made later in its place.
std::optional<std::string> identity(const std::string& path) {
  const auto id = fs::identify(path);
  if (!id || id->type != S_IFDIR || !id->proves) return std::nullopt;
  return id->text;
}

std::string note_path(const std::string& staging) {
  return fs::join(staging, NOTE_NAME);
}

}  // namespace

Status note_payload(const std::string& staging, const std::string& payload) {
  // Without a birth time or a handle, nothing proves later that a directory
  // at the version's place is this one: no note, and the next install takes
  // whatever stands there for the user's.
  const auto id = identity(payload);
  if (!id) return {};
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
  auto registry = Registry::read(paths_.installations_path);
  if (!registry) return false;
  const std::optional<Json> entry = registry->member(id_);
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
