#include "install/temp_directory.h"

#include <cstdlib>

#include "common/fs.h"

namespace zelkon {

Result<TempDirectory> TempDirectory::create(const std::string& parent,
                                            std::string_view prefix) {
  auto path = fs::make_unique_directory(parent, prefix);
  if (!path) return fail(path.error());
  return TempDirectory(std::move(*path));
}

TempDirectory::TempDirectory(TempDirectory&& other) noexcept
    : path_(std::move(other.path_)) {
  other.path_.clear();
}

TempDirectory::~TempDirectory() {
  if (!path_.empty()) (void)fs::remove_tree(path_);
}

std::string system_temp_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace zelkon
