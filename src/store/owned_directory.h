// Directories that zelkon makes for its own work, and the proof that it
// made them.
//
// zelkon deletes only what it can prove that it made, and a name is no
// proof: a user may keep a "zelkon-backup" in $TMPDIR or a ".trash-notes"
// in a folder given as --root. So every directory made for scratch, staging
// or trash gets a mark beside it: a file named after the directory with
// ".zelkon" appended, holding a small JSON object {"format": 1, "made_by":
// "zelkon", "purpose": ...}. The mark appears, complete and locked, before
// the directory is made, and goes only after the directory is gone, so a
// run killed or failing at any moment leaves either a mark or nothing
// behind the directory. While its owner runs, the mark's flock is held;
// a leftover is a marked directory whose mark nobody locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"

namespace zelkon {

inline constexpr std::string_view MARK_SUFFIX = ".zelkon";

// A new directory in `parent`, named `prefix` and 6 random characters
// from A-Z, a-z, 0-9, with its mark beside it, removed (the directory with
// everything in it, then the mark) when this ends. A failure to remove is
// ignored: the mark stays for the next sweep.
class OwnedDirectory {
 public:
  // `purpose` and the members of `note` go into the mark.
  static Result<OwnedDirectory> create(const std::string& parent,
                                       std::string_view prefix,
                                       std::string_view purpose,
                                       const Json& note = Json::object());

  OwnedDirectory(OwnedDirectory&& other) noexcept;
  OwnedDirectory& operator=(OwnedDirectory&&) = delete;
  ~OwnedDirectory();

  const std::string& path() const { return path_; }

  // Gives the directory up to the next sweep: it and its mark stay, and the
  // mark's lock goes with this, as if the run had been killed. For a
  // directory whose mark must outlive a change this run could not undo.
  void leave_for_sweep() { path_.clear(); }

 private:
  OwnedDirectory(std::string path, std::string mark, fs::Fd lock)
      : path_(std::move(path)), mark_(std::move(mark)), lock_(std::move(lock)) {}
  std::string path_;  // empty once moved from
  std::string mark_;
  fs::Fd lock_;  // the mark's flock, released only after both are gone
};

// A marked directory whose owner has ended, locked by the sweeper.
struct Leftover {
  std::string path;  // the directory, which may be gone already
  Json mark;         // the mark's object, for what else the owner noted
  std::string mark_path;
  fs::Fd lock;
};

// The leftovers in `parent` whose names begin with `prefix` and whose mark
// names `purpose`. A mark counts only when it is a regular file of this
// user (a link is never followed), holds our object, and its lock is free.
std::vector<Leftover> find_leftovers(const std::string& parent,
                                     std::string_view prefix,
                                     std::string_view purpose);

// Deletes the directory of `leftover` (never following a link), then its
// mark. Failures are ignored; what remains is found again next time.
void remove_leftover(const Leftover& leftover);

// Removes every leftover that find_leftovers gives.
void sweep_leftovers(const std::string& parent, std::string_view prefix,
                     std::string_view purpose);

}  // namespace zelkon
