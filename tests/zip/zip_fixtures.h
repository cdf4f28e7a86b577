// Shared by the archive suites: the fixture archives and a look at what an
// extraction left behind.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "common/error.h"
#include "install/extract.h"
#include "support/temp_dir.h"

namespace zelkon::testing {

inline std::string zip_fixture(const std::string& name) {
  return std::string(ZELKON_FIXTURES) + "/zip/" + name;
}

// Every path below `root`, relative, directories with a trailing "/".
inline std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  namespace sfs = std::filesystem;
  for (const auto& e : sfs::recursive_directory_iterator(root)) {
    std::string rel = sfs::relative(e.path(), root).string();
    if (e.is_directory() && !e.is_symlink()) rel += '/';
    paths.insert(rel);
  }
  return paths;
}

// Extracts the fixture `name` into a fresh directory of `dir`.
inline Status extract_fixture(const std::string& name, const TempDir& dir) {
  std::filesystem::create_directory(dir / "out");
  return extract_archive(zip_fixture(name), dir / "out");
}

}  // namespace zelkon::testing
