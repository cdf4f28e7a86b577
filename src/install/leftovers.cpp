#include "install/leftovers.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>

#include "common/fs.h"
#include "install/temp_directory.h"
#include "store/trash.h"

namespace zelkon {

namespace {

bool is_name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

// The prefix and six random characters, as make_unique_directory names
// them; other directories with a similar name (a test's "zelkon-test-…",
// say) are not ours.
bool is_scratch_name(std::string_view name) {
  if (!name.starts_with(SCRATCH_PREFIX)) return false;
  const std::string_view suffix = name.substr(SCRATCH_PREFIX.size());
  return suffix.size() == 6 &&
         std::all_of(suffix.begin(), suffix.end(), is_name_character);
}

bool owner_has_ended(int parent_fd, const std::string& name, fs::Fd& held) {
  auto fd = fs::open_directory_at(parent_fd, name);
  if (!fd) return false;
  if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) return false;
  held = std::move(*fd);
  return true;
}

}  // namespace

void remove_stale_scratch() {
  const std::string parent = system_temp_directory();
  auto parent_fd = fs::open(parent, O_RDONLY | O_DIRECTORY);
  if (!parent_fd) return;
  auto entries = fs::list_directory_at(parent_fd->get());
  if (!entries) return;
  for (const fs::DirEntry& entry : *entries) {
    if (!is_scratch_name(entry.name)) continue;
    // Held while the tree goes: an install that has just made this
    // directory and not yet locked it waits for the lock, then finds its
    // directory gone and makes another.
    fs::Fd lock;
    if (owner_has_ended(parent_fd->get(), entry.name, lock)) {
      (void)fs::remove_tree(fs::join(parent, entry.name));
    }
  }
}

void remove_stale_staging(const std::string& widget_dir) {
  remove_prefixed(widget_dir, STAGING_PREFIX);
}

}  // namespace zelkon
