// Directories that live exactly as long as the code that made them.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/fs.h"

namespace zelkon {

// Owns a new directory and removes it, with everything in it, when
// destroyed. A failure to remove it is ignored: the owner has already
// returned its result, success or error, and the leftover is harmless.
class TempDirectory {
 public:
  // A new directory in `parent` named `prefix` and 6 random characters.
  static Result<TempDirectory> create(const std::string& parent,
                                      std::string_view prefix);
  // As create, and holds an exclusive flock on the directory until it is
  // removed: the sign, to a sweeper of leftovers in a shared `parent`, that
  // its owner is alive.
  static Result<TempDirectory> create_locked(const std::string& parent,
                                             std::string_view prefix);

  TempDirectory(TempDirectory&& other) noexcept;
  TempDirectory& operator=(TempDirectory&&) = delete;
  ~TempDirectory();

  const std::string& path() const { return path_; }

 private:
  explicit TempDirectory(std::string path, fs::Fd lock = fs::Fd())
      : path_(std::move(path)), lock_(std::move(lock)) {}
  std::string path_;  // empty once moved from
  fs::Fd lock_;       // released only after the directory is gone
};

// TMPDIR when it is set and not empty, else /tmp.
std::string system_temp_directory();

}  // namespace zelkon
