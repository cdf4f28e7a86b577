#include "store/trash.h"

#include <cerrno>

#include "common/printable.h"
#include "common/error_kind.h"
#include "common/fs.h"
#include "common/fs/identity.h"
#include "common/fs/mount.h"
#include "common/text.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"
#include "store/widget_dir.h"

namespace zelkon {

namespace {

constexpr std::string_view TRASH_PREFIX = ".trash-";
constexpr std::string_view TRASH_PURPOSE = "trash";

std::string or_here(std::string dir) { return dir.empty() ? "." : dir; }

// Whether a rename can move an entry of `a` into `b`: not across mounts,
// which a comparison of devices misses for a bind mount.
bool on_same_mount(const std::string& a, const std::string& b) {
  auto sa = fs::stat(a);
  auto sb = fs::stat(b);
  if (!sa || !sb || sa->st_dev != sb->st_dev) return false;
  const auto ma = fs::mount_id(a);
  const auto mb = fs::mount_id(b);
  return ma && mb && *ma == *mb;
}

std::string tree_in(const OwnedDirectory& directory) {
  return fs::join(directory.path(), "tree");
}

std::string tree_in(const Leftover& leftover) {
  return fs::join(leftover.path, "tree");
}

// The member `key` of a remove's mark: the widget it took, and the
// version when it took one version only.
std::optional<std::string> noted(const Leftover& leftover, const char* key) {
  const auto it = leftover.mark.find(key);
  if (it == leftover.mark.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// What installations.json says, read once for all the trash of a sweep:
// whether it lists a widget, and which file it is; nothing when it cannot
// be read, and then nothing can be told.
class ListedWidgets {
 public:
  explicit ListedWidgets(const Paths& paths) : paths_(paths) {}

  std::optional<bool> lists(const std::string& id) {
    if (!read()) return std::nullopt;
    return registry_->member(id).has_value();
  }

  // The identity of the file read, as registry_identity gives it.
  std::optional<std::string> identity() {
    if (!read()) return std::nullopt;
    return identity_;
  }

  // Whether installations.json records `version` of `id`.
  std::optional<bool> records(const std::string& id, const std::string& version) {
    const auto listed = lists(id);
    if (!listed || !*listed) return listed;
    const Json entry = *registry_->member(id);
    auto versions = versions_of(entry, id);
    if (!versions) return std::nullopt;
    for (const Json& record : **versions) {
      if (has_version(record, version)) return true;
    }
    return false;
  }

 private:
  bool read() {
    if (registry_) return true;
    auto identity = registry_identity(paths_);
    auto read = Registry::read(paths_.installations_path);
    if (!read || !read->is_object()) return false;
    registry_.emplace(std::move(*read));
    identity_ = std::move(identity);
    return true;
  }

  const Paths& paths_;
  std::optional<Registry> registry_;
  std::optional<std::string> identity_;
};

// Whether the trash holds the copy of the remove that the registry has not
// recorded yet: that remove noted the registry file it read, and every
// registry write since would have replaced the file. A trash of an older
// zelkon notes none, and is taken for that remove's.
bool made_by_unrecorded_remove(const Leftover& trash, ListedWidgets& listed) {
  const auto noted = trash.mark.find("registry");
  if (noted == trash.mark.end()) return true;
  const auto now = listed.identity();
  return noted->is_string() && now && *noted == *now;
}

// A remove killed after it took the widget out of the store and before the
// registry stopped listing it: the widget goes back, and the store is as
// before that remove. Its trash alone goes back: the trash of an earlier
// remove that could not be emptied, or of a remove killed before it moved
// the widget (empty, or its widget still in place), is emptied. A registry
// that cannot be read keeps the trash as it is.
bool settle_unfinished_remove(const Paths& paths, const Leftover& trash,
                              ListedWidgets& listed) {
  const auto id = noted(trash, "widget");
  if (!id) return true;
  const auto version = noted(trash, "version");
  const auto is_listed = version ? listed.records(*id, *version) : listed.lists(*id);
  if (!is_listed) return false;
  if (!*is_listed) return true;  // the remove was recorded: empty it
  const auto origin = version ? version_directory(paths, *id, *version)
                              : widget_directory(paths, *id);
  if (!origin || fs::lstat(*origin) || !fs::lstat(tree_in(trash))) return true;
  if (!made_by_unrecorded_remove(trash, listed)) return true;
  return fs::rename(tree_in(trash), *origin).has_value();
}

void empty_trash_of(const Paths& paths, const std::string& dir,
                    ListedWidgets& listed) {
  for (const Leftover& trash : find_leftovers(dir, TRASH_PREFIX, TRASH_PURPOSE)) {
    if (settle_unfinished_remove(paths, trash, listed)) remove_leftover(trash);
  }
}

}  // namespace

Result<Trash> Trash::take(const Paths& paths, const std::string& path,
                          const Json& note) {
  if (!fs::lstat(path)) return Trash(std::nullopt, path);
  // A mount below `path` would go into the trash with it and be emptied
  // there, and its mount point never goes: refused while nothing changed.
  if (const auto mount = fs::mount_below(path)) {
    return fail(Error{cat(printable(*mount), " is a mount point; unmount it ",
                          "and run the command again"),
                      nullptr}
                    .wrap(cat("cannot take ", printable(path), " out of the store")));
  }
  // The data root first, where one sweep finds the trash of every widget;
  // the directory holding `path` where a mount stands between them.
  const std::string root = or_here(data_root(paths));
  const std::string parent = or_here(fs::parent_of(path));
  for (const std::string& place : {root, parent}) {
    auto directory =
        OwnedDirectory::create(place, TRASH_PREFIX, TRASH_PURPOSE, note);
    if (!directory) return fail(directory.error());
    auto moved = fs::rename(path, tree_in(*directory));
    if (moved) return Trash(std::move(*directory), path);
    if (!is_os_error(moved.error(), EXDEV) || place == parent) {
      // A mount point itself, or a read-only one, moves nowhere: it stays
      // whole where it is, never deleted file by file in view of readers.
      return fail(moved.error().wrap(
          cat("cannot take ", printable(path), " out of the store")));
    }
  }
  return fail_os(EXDEV);  // not reached: the loop ends at the parent
}

Status Trash::put_back() {
  if (!directory_) return {};
  return fs::rename(tree_in(*directory_), origin_);
}

std::optional<std::string> registry_identity(const Paths& paths) {
  const auto id = fs::identify(paths.installations_path);
  if (!id) return std::nullopt;
  return id->text;
}

void discard_tree(const Paths& paths, const std::string& path) {
  // Without a trash (a full disk, say), the tree stays whole where it is;
  // the caller keeps the proof that it is ours for the next run.
  (void)Trash::take(paths, path);
}

void empty_trash(const Paths& paths) {
  const std::string root = or_here(data_root(paths));
  ListedWidgets listed(paths);
  empty_trash_of(paths, root, listed);
  if (!on_same_mount(root, paths.plugins_dir)) {
    empty_trash_of(paths, paths.plugins_dir, listed);
  }
}

void empty_trash_in(const Paths& paths, const std::string& dir) {
  ListedWidgets listed(paths);
  empty_trash_of(paths, dir, listed);
}

}  // namespace zelkon
