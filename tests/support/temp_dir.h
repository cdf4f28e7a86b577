// A temporary directory removed with everything in it when the test ends.
#pragma once

#include <string>

namespace zelkon::testing {

class TempDir {
 public:
  TempDir();
  // One in `parent` rather than in $TMPDIR.
  explicit TempDir(const std::string& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `relative`.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

// Writes `contents` to `path`, creating parent directories.
void write_file(const std::string& path, const std::string& contents);
// The whole file; fails the test when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace zelkon::testing
