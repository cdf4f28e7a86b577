// Trees taken out of the store in one step. A tree deleted file by file is
// half there while it goes, and a run killed meanwhile would leave half a
// widget in view of every reader; renamed first into a trash directory, it
// is gone from its place at once and deleted where no reader looks.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "store/owned_directory.h"
#include "store/paths.h"

namespace zelkon {

// A tree moved into a marked ".trash-" directory, deleted with that
// directory when this ends. Failures to delete are ignored: the mark stays,
// and the next writing command empties the trash (empty_trash).
class Trash {
 public:
  // Moves `path` (a link is moved, never followed) into a trash directory
  // that one rename reaches: the data root, or, where a mount stands
  // between (a bind mount too), the directory holding `path`, where readers
  // take the trash for a widget or version without a manifest. `note` goes
  // into the trash's mark; a remove names its widget there as "widget" (and
  // the one version it takes as "version") and the installations.json it
  // read as "registry" (registry_identity), so that the trash of a remove
  // killed before the registry stopped recording what it took is put back,
  // not emptied, and no other trash of that widget is. A missing `path` is
  // nothing to do. Fails, with `path` untouched, when the trash cannot be
  // made, `path` holds a mount point, or no rename moves `path` (a mount
  // point, a read-only mount): nothing is ever deleted in place, and no
  // mount is emptied.
  static Result<Trash> take(const Paths& paths, const std::string& path,
                            const Json& note = Json::object());

  // Moves the tree back to where it was taken from, for a command that
  // fails after taking it. On success the trash is empty.
  Status put_back();

  Trash(Trash&& other) noexcept = default;
  Trash& operator=(Trash&&) = delete;
  ~Trash() = default;

 private:
  Trash(std::optional<OwnedDirectory> directory, std::string origin)
      : directory_(std::move(directory)), origin_(std::move(origin)) {}
  std::optional<OwnedDirectory> directory_;  // none when nothing was taken
  std::string origin_;
};

// Which file installations.json is now (device, inode, and birth time or
// handle, as fs::identify tells): every write replaces the file, so a
// remove's trash that notes the file still there was made by a remove that
// the registry has not recorded. Nothing when it cannot be looked at.
std::optional<std::string> registry_identity(const Paths& paths);

// Takes `path` out of the store and deletes it now, for a command undoing
// its own change. Its own failures are ignored: where no trash can be made,
// `path` stays whole, and the caller tells by looking.
void discard_tree(const Paths& paths, const std::string& path);

// Deletes the trash that killed runs left where Trash::take puts it for
// the widget directories: the data root, and the plugins directory when
// that lies on another mount. The trash of a remove that installations.json
// has not recorded goes back to its place instead, when that place is
// free; while the registry cannot be read, every remove's trash stays.
// REQUIRES: the store lock, so that no live run's trash is among them.
void empty_trash(const Paths& paths);

// As empty_trash, for the trash that killed runs left in `dir`.
void empty_trash_in(const Paths& paths, const std::string& dir);

}  // namespace zelkon
