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
  // on its own file system, so that one rename takes it: the data root
  // when it shares that file system, else the directory holding `path`,
  // where readers take the trash for a widget or version without a
  // manifest. Only a tree that no rename can move (a mount point) is
  // deleted in place. A missing `path` is nothing to do. Fails, with
  // `path` untouched, when the trash cannot be made or the rename fails.
  static Result<Trash> take(const Paths& paths, const std::string& path);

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

// Takes `path` out of the store and deletes it now, for a command undoing
// its own change; where no trash can be made, deletes it in place. Its own
// failures are ignored.
void discard_tree(const Paths& paths, const std::string& path);

// Deletes the trash that killed runs left where Trash::take puts it for
// the widget directories: the data root, and the plugins directory when
// that lies on another file system.
// REQUIRES: the store lock, so that no live run's trash is among them.
void empty_trash(const Paths& paths);

// Deletes the trash that killed runs left in `dir`. REQUIRES: as above.
void empty_trash_in(const std::string& dir);

}  // namespace zelkon
