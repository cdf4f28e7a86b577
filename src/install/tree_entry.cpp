#include "install/tree_entry.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace zelkon {

Result<mode_t> entry_type(int dir_fd, const fs::DirEntry& entry) {
  if (entry.type != DT_UNKNOWN) return DTTOIF(entry.type);
  auto st = fs::lstat_at(dir_fd, entry.name);
  if (!st) return fail(st.error());
  return st->st_mode & S_IFMT;
}

void sort_by_name(std::vector<fs::DirEntry>& entries) {
  // std::string compares through char_traits<char>, which orders bytes as
  // unsigned char, so "\xff" sorts after "z" as the digest requires.
  std::sort(entries.begin(), entries.end(),
            [](const fs::DirEntry& a, const fs::DirEntry& b) {
              return a.name < b.name;
            });
}

std::string entry_path(const std::string& root, const std::string& relative) {
  return relative.empty() ? root : fs::join(root, relative);
}

}  // namespace zelkon
