#include "common/fs/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/fs/fault.h"
#include "common/fs/listing.h"
#include "common/fs/mount.h"
#include "common/fs/path.h"
#include "common/fs/syscalls.h"
#include "common/fs/trace.h"
#include "common/fs/tree_walk.h"
#include "common/text.h"

namespace zelkon::fs {

Result<std::string> make_unique_directory(const std::string& parent,
                                          std::string_view prefix) {
  for (int attempt = 0;; ++attempt) {
    if (auto f = fault_point("mkdir"); !f) return fail(f.error());
    std::string path = join(parent, cat(prefix, random_name_suffix()));
    if (::mkdir(path.c_str(), 0777) == 0) {
      trace_path("mkdir", path);
      return path;
    }
    if (errno != EEXIST || attempt == 100) return fail_os(errno);
  }
}

namespace {

// mkdir of `path`, where a directory that is already there (made meanwhile
// by another process, perhaps) counts as made; errno on failure.
int make_one_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) {
    trace_path("mkdir", path);
    return 0;
  }
  const int err = errno;
  return is_directory(path) ? 0 : err;
}

}  // namespace

Status create_directories(const std::string& path) {
  if (is_directory(path)) return {};
  if (auto f = fault_point("mkdir"); !f) return f;
  // The missing directories as lengths of prefixes of `path`, deepest
  // first: each parent is a prefix of its child, so no path is copied per
  // level and the depth costs no stack.
  std::vector<size_t> missing{path.size()};
  // Whether the parent of the directory on top was just made or found: then
  // ENOENT is that directory's own answer (a mkdir in /proc gives it), not a
  // missing parent, and climbing again would go round for ever.
  bool parent_there = false;
  while (!missing.empty()) {
    const std::string dir = path.substr(0, missing.back());
    const int err = make_one_directory(dir);
    if (err == 0) {
      missing.pop_back();
      parent_there = true;
      continue;
    }
    const std::string parent = parent_of(dir);
    if (err != ENOENT || parent_there || parent.empty() || parent == dir) {
      return fail_os(err);
    }
    missing.push_back(parent.size());
  }
  return {};
}

namespace {

bool is_real_directory(int dir_fd, const DirEntry& entry) {
  if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
  auto st = lstat_at(dir_fd, entry.name);
  return st && S_ISDIR(st->st_mode);
}

// Deletes what it visits and never follows a link nor enters a mount: a directory is entered
// only when it refuses to be unlinked, and goes once it is empty. Carries
// on past an entry that will not go (an immutable file, say), and reports
// the last such failure.
class TreeRemover : public TreeVisitor {
 public:
  Result<Step> visit(int dir_fd, const DirEntry& entry,
                     const std::string& relative) override {
    if (auto f = fault_point("unlink"); !f) {
      result_ = fail(f.error());
      return Step::NEXT;
    }
    if (::unlinkat(dir_fd, entry.name.c_str(), 0) == 0) {
      trace_at("unlink", dir_fd, entry.name);
      return Step::NEXT;
    }
    const int err = errno;
    // unlink refuses a directory with EISDIR, or EPERM as POSIX has it;
    // EPERM on anything else is a file that may not go.
    if (err == EISDIR || (err == EPERM && is_real_directory(dir_fd, entry))) {
      // Another file system mounted here is not part of the tree: its
      // files stay, and so does the directory it is mounted on.
      if (is_mount_point_at(dir_fd, entry.name)) {
        result_ = fail_os(EBUSY);
        return Step::NEXT;
      }
      return Step::DESCEND;
    }
    if (err != ENOENT) result_ = fail_os(err);
    return Step::NEXT;
  }

  Status leave(int dir_fd, const DirEntry& entry,
               const std::string& relative) override {
    if (::unlinkat(dir_fd, entry.name.c_str(), AT_REMOVEDIR) == 0) {
      trace_at("rmdir", dir_fd, entry.name);
    } else if (errno != ENOENT) {
      result_ = fail_os(errno);
    }
    return {};
  }

  const Status& result() const { return result_; }

 private:
  Status result_;
};

}  // namespace

Status remove_tree(const std::string& path) {
  auto top = lstat(path);
  if (!top) return fail(top.error());
  if (!S_ISDIR(top->st_mode)) return remove_file(path);
  auto fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!fd) return fail(fd.error());
  TreeRemover remover;
  Status walked = walk_tree(std::move(*fd), remover);
  if (auto f = fault_point("rmdir"); !f) return f;
  if (::rmdir(path.c_str()) != 0) return fail_os(errno);
  trace_path("rmdir", path);
  if (!walked) return walked;
  return remover.result();
}

}  // namespace zelkon::fs
