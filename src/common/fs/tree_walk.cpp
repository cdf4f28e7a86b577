#include "common/fs/tree_walk.h"

#include "common/fs/directory_stack.h"

namespace zelkon::fs {

namespace {

// One directory on the way down: its entries, the next one to visit, and
// the length of its own path within the walk's one path string.
struct Frame {
  std::vector<DirEntry> entries;
  size_t next = 0;
  size_t path_size = 0;
};

class Walk {
 public:
  Walk(DirectoryStack dirs, TreeVisitor& visitor)
      : dirs_(std::move(dirs)), visitor_(visitor) {}

  Status run() {
    if (auto listed = push_frame(); !listed) return listed;
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      Status step = frame.next < frame.entries.size() ? visit_next(frame)
                                                      : finish_directory();
      if (!step) return step;
    }
    return {};
  }

 private:
  // Lists the current directory, whose path is `path_`.
  Status push_frame() {
    auto entries = list_directory_at(dirs_.current());
    if (!entries) return fail(visitor_.walk_error(path_, entries.error()));
    visitor_.order(*entries);
    frames_.push_back({std::move(*entries), 0, path_.size()});
    return {};
  }

  Status visit_next(Frame& frame) {
    const DirEntry& entry = frame.entries[frame.next++];
    path_.resize(frame.path_size);
    if (!path_.empty()) path_ += '/';
    path_ += entry.name;
    auto step = visitor_.visit(dirs_.current(), entry, path_);
    if (!step) return fail(step.error());
    if (*step != TreeVisitor::Step::DESCEND) return {};
    if (auto entered = dirs_.enter(entry.name); !entered) {
      return fail(visitor_.walk_error(path_, entered.error()));
    }
    return push_frame();
  }

  // Every entry of the deepest directory is done: back to its parent.
  Status finish_directory() {
    const size_t own_path = frames_.back().path_size;
    frames_.pop_back();
    if (frames_.empty()) return {};
    path_.resize(own_path);
    if (auto left = dirs_.leave(); !left) {
      return fail(visitor_.walk_error(path_, left.error()));
    }
    const Frame& parent = frames_.back();
    return visitor_.leave(dirs_.current(), parent.entries[parent.next - 1],
                          path_);
  }

  DirectoryStack dirs_;
  TreeVisitor& visitor_;
  std::vector<Frame> frames_;
  std::string path_;  // of the entry last visited, or of a directory left
};

}  // namespace

Status walk_tree(Fd root, TreeVisitor& visitor) {
  auto dirs = DirectoryStack::start(std::move(root));
  if (!dirs) return fail(dirs.error());
  return Walk(std::move(*dirs), visitor).run();
}

}  // namespace zelkon::fs
