#include "support/snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace zelkon::testing {

namespace stdfs = std::filesystem;

Snapshot snapshot(const std::string& root) {
  Snapshot shot;
  std::error_code ec;
  if (!stdfs::exists(root, ec)) return shot;
  for (auto it = stdfs::recursive_directory_iterator(root, ec);
       it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string path = it->path().string();
    const std::string rel = path.substr(root.size() + 1);
    // The store's lock file appears, empty, with the first writer and never
    // changes: it tells nothing about what a run did.
    if (it->path().filename() == "zelkon.lock") continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      shot[rel] = "d";
    } else if (S_ISLNK(st.st_mode)) {
      shot[rel] = "l:" + stdfs::read_symlink(path, ec).string();
    } else if (!S_ISREG(st.st_mode)) {
      // A FIFO is never opened: the read would wait for a writer.
      shot[rel] = "s:" + std::to_string(st.st_mode);
    } else {
      shot[rel] = "f:" + std::to_string(st.st_mode & 07777) + ":" + read_file(path);
    }
  }
  return shot;
}

std::string describe_difference(const Snapshot& before, const Snapshot& after) {
  std::string out;
  for (const auto& [path, value] : before) {
    auto found = after.find(path);
    if (found == after.end()) {
      out += "gone: " + path + "\n";
    } else if (found->second != value) {
      out += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, value] : after) {
    if (!before.contains(path)) out += "new: " + path + "\n";
  }
  return out;
}

}  // namespace zelkon::testing
