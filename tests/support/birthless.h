// A file system that keeps no birth times, as ext2/3, ext4 made with
// 128-byte inodes and some network file systems do: there an inode number
// freed by a deletion goes to the next file made, and only the file's
// generation tells the two apart.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace zelkon::testing {

// An ext4 made with 128-byte inodes in an image file, mounted through a
// loop device for the life of this object. Making it needs root, mkfs.ext4
// and a loop device: where one is missing, or the file system made keeps
// birth times after all, why_not() says so, for the test to skip with.
class BirthlessMount {
 public:
  BirthlessMount();
  ~BirthlessMount();
  BirthlessMount(const BirthlessMount&) = delete;
  BirthlessMount& operator=(const BirthlessMount&) = delete;

  const std::string& path() const { return path_; }
  const std::string& why_not() const { return why_not_; }

 private:
  TempDir dir_;
  std::string path_;
  std::string why_not_;
};

}  // namespace zelkon::testing
