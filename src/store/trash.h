// Trees taken out of the store in one step. A tree deleted file by file is
// half there while it goes, and a run killed meanwhile would leave half a
// widget in view of every reader; renamed first into the data root, it is
// gone from the plugins directory at once and deleted where no reader looks.
#pragma once

#include <string>
#include <string_view>

#include "store/paths.h"

namespace zelkon {

// A tree moved into a ".trash-" directory of the data root, deleted with
// that directory when this ends. Failures to delete are ignored: a leftover
// is emptied by the next writing command (empty_trash).
class Trash {
 public:
  // Moves `path` (a link is moved, never followed) out of the store. When
  // it cannot be moved, for instance because it lies on another file
  // system than the data root, it is deleted in place instead. A missing
  // `path` is nothing to do.
  static Trash take(const Paths& paths, const std::string& path);

  Trash(Trash&& other) noexcept;
  Trash& operator=(Trash&&) = delete;
  ~Trash();

 private:
  explicit Trash(std::string directory) : directory_(std::move(directory)) {}
  std::string directory_;  // empty when there is nothing to delete
};

// Takes `path` out of the store and deletes it now.
void discard_tree(const Paths& paths, const std::string& path);

// Deletes every entry of `dir` whose name begins with `prefix`, never
// following a link; failures are ignored, as for any leftover.
void remove_prefixed(const std::string& dir, std::string_view prefix);

// Deletes the ".trash-" directories that killed runs left in the data root.
// REQUIRES: the store lock, so that no live run's trash is among them.
void empty_trash(const Paths& paths);

}  // namespace zelkon
