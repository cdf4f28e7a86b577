#include "install/copy_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <vector>

#include "common/printable.h"
#include "common/fs.h"
#include "common/fs/directory_stack.h"
#include "common/fs/tree_walk.h"
#include "common/text.h"
#include "common/utf8.h"
#include "install/hash_queue.h"
#include "install/tree_entry.h"

namespace zelkon {

namespace {

// The read size of a file that passes through memory.
constexpr size_t MEMORY_COPY_CHUNK = 64 * 1024;
// Files from this size on start their way to the disk as soon as copied;
// one at a time, small files cost more to write out than a flush of them
// all together.
constexpr off_t EARLY_WRITEBACK_FROM = 64 * 1024;

struct CopyRun {
  std::string source;  // the root, for the walker's messages
  CopyOptions options;
  // When set, the walk goes in digest order and every file is fed to it.
  HashQueue* hash = nullptr;
  std::vector<char> buffer;  // what small files pass through while hashed
};

Error walk_error(const CopyRun& run, const std::string& relative,
                 const Error& cause) {
  return Error{cat("IO error for operation on ",
                   printable(entry_path(run.source, relative)), ": ", cause.message),
               nullptr};
}

std::unexpected<Error> refuse_symlink(const CopyRun& run,
                                      const std::string& relative) {
  return fail(cat("widget directory contains a symlink: ",
                  printable(entry_path(run.source, relative))));
}

// Only regular files are copied, and no device or socket is ever opened.
std::unexpected<Error> refuse_special_file(const CopyRun& run,
                                           const std::string& relative) {
  return fail(cat("widget directory contains a special file: ",
                  printable(entry_path(run.source, relative))));
}

// One read serves both the copy and the digest.
Status copy_through_memory(CopyRun& run, int in, int out) {
  for (;;) {
    auto n = fs::read_some(in, run.buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    const std::string_view chunk(run.buffer.data(), *n);
    run.hash->add_bytes(chunk);
    if (auto w = fs::write_to_file(out, chunk); !w) return w;
  }
}

Status copy_file(CopyRun& run, int src_dir, const std::string& src_name,
                 int dst_dir, const std::string& dst_name,
                 const std::string& relative) {
  // The entry was a regular file when examined. O_NONBLOCK keeps a FIFO
  // swapped in since from blocking the open, and the type check refuses it.
  auto in = fs::open_at(src_dir, src_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!in) return fail(walk_error(run, relative, in.error()));
  auto st = fs::fstat(in->get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode)) return refuse_special_file(run, relative);
  const int access = run.hash ? O_RDWR : O_WRONLY;
  auto out =
      fs::open_at(dst_dir, dst_name, access | O_CREAT | O_TRUNC | O_NOFOLLOW);
  if (!out) return fail(out.error());
  const bool through_memory =
      run.hash && st->st_size < run.options.kernel_copy_from;
  if (run.hash) run.hash->add_bytes(utf8_lossy(relative));
  if (auto c = through_memory ? copy_through_memory(run, in->get(), out->get())
                              : fs::copy_data(in->get(), out->get());
      !c) {
    return c;
  }
  // The owner is not carried over, so neither are the bits that lend the
  // owner's rights (set-user-ID, set-group-ID) or the sticky bit: a copy
  // made by root of another user's program must not run as root.
  if (auto m = fs::set_mode(out->get(), st->st_mode & 0777); !m) return m;
  // Small files are left to the flush, which writes them out together.
  if (run.options.start_writeback && st->st_size >= EARLY_WRITEBACK_FROM) {
    fs::start_writeback(out->get());
  }
  // Read back from the copy, never from the source: a source that changes
  // meanwhile must not give the digest of other bytes than the copy holds.
  if (run.hash && !through_memory) run.hash->add_file(std::move(*out));
  return {};
}

// An existing directory is accepted; a link in its place is not followed.
Result<fs::Fd> make_or_open_directory_at(int dir_fd, const std::string& name) {
  auto made = fs::make_directory_at(dir_fd, name);
  auto opened = fs::open_directory_at(dir_fd, name);
  if (!opened && !made) return fail(made.error());
  return opened;
}

// Walks the source and keeps the destination's directories in step with it,
// so both sides are reached through descriptors however deep the tree.
class TreeCopier : public fs::TreeVisitor {
 public:
  TreeCopier(CopyRun& run, fs::DirectoryStack destination)
      : run_(run), destination_(std::move(destination)) {}

  void order(std::vector<fs::DirEntry>& entries) override {
    if (run_.hash) sort_by_name(entries);
  }

  Result<Step> visit(int dir_fd, const fs::DirEntry& entry,
                     const std::string& relative) override {
    auto type = entry_type(dir_fd, entry);
    if (!type) return fail(walk_error(relative, type.error()));
    if (*type == S_IFLNK) return refuse_symlink(run_, relative);
    if (*type == S_IFDIR) {
      auto made = make_or_open_directory_at(destination_.current(), entry.name);
      if (!made) return fail(made.error());
      if (auto in = destination_.enter(std::move(*made)); !in) {
        return fail(in.error());
      }
      return Step::DESCEND;
    }
    if (*type != S_IFREG) return refuse_special_file(run_, relative);
    if (auto copied = copy_file(run_, dir_fd, entry.name,
                                destination_.current(), entry.name, relative);
        !copied) {
      return fail(copied.error());
    }
    return Step::NEXT;
  }

  Status leave(int dir_fd, const fs::DirEntry& entry,
               const std::string& relative) override {
    return destination_.leave();
  }

  Error walk_error(const std::string& relative, const Error& cause) override {
    return zelkon::walk_error(run_, relative, cause);
  }

 private:
  CopyRun& run_;
  fs::DirectoryStack destination_;
};

// Whether the directory open at `inner` is `outer` or lies below it, found
// by climbing from `inner` through ".." until the top of the file system.
// O_PATH: the climb only examines, so directories it may not read do not
// stop it.
Result<bool> lies_within(int inner, const struct stat& outer) {
  constexpr int CLIMB_FLAGS = O_PATH | O_DIRECTORY;
  auto dir = fs::open_at(inner, ".", CLIMB_FLAGS);
  for (;;) {
    if (!dir) return fail(dir.error());
    auto st = fs::fstat(dir->get());
    if (!st) return fail(st.error());
    if (st->st_dev == outer.st_dev && st->st_ino == outer.st_ino) return true;
    auto up = fs::open_at(dir->get(), "..", CLIMB_FLAGS);
    if (!up) return fail(up.error());
    auto up_st = fs::fstat(up->get());
    if (!up_st) return fail(up_st.error());
    if (up_st->st_dev == st->st_dev && up_st->st_ino == st->st_ino) {
      return false;
    }
    dir = std::move(up);
  }
}

// A copy into its own source would find its own growing copy in the walk
// and never end; for install that means a TMPDIR inside the widget.
Status check_not_inside(const CopyRun& run, int src, int dst,
                        const std::string& destination) {
  auto src_st = fs::fstat(src);
  if (!src_st) return fail(walk_error(run, "", src_st.error()));
  auto inside = lies_within(dst, *src_st);
  if (!inside) return fail(inside.error());
  if (!*inside) return {};
  return fail(cat("cannot copy ", printable(run.source), " into ",
                  printable(destination),
                  ", which lies inside it: the temporary directory (TMPDIR) "
                  "must be outside the widget directory"));
}

Status copy_root(CopyRun& run, const std::string& destination) {
  auto st = fs::lstat(run.source);
  if (!st) return fail(walk_error(run, "", st.error()));
  // Tested before anything is created: a refused root leaves no
  // destination behind.
  if (S_ISLNK(st->st_mode)) return refuse_symlink(run, "");
  if (S_ISREG(st->st_mode)) {
    return copy_file(run, AT_FDCWD, run.source, AT_FDCWD, destination, "");
  }
  if (!S_ISDIR(st->st_mode)) return refuse_special_file(run, "");
  if (auto made = fs::create_directories(destination); !made) return made;
  auto dst = fs::open(destination, O_RDONLY | O_DIRECTORY);
  if (!dst) return fail(dst.error());
  auto src = fs::open(run.source, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!src) return fail(walk_error(run, "", src.error()));
  if (auto apart = check_not_inside(run, src->get(), dst->get(), destination);
      !apart) {
    return apart;
  }
  auto destination_dirs = fs::DirectoryStack::start(std::move(*dst));
  if (!destination_dirs) return fail(destination_dirs.error());
  TreeCopier copier(run, std::move(*destination_dirs));
  return fs::walk_tree(std::move(*src), copier);
}

}  // namespace

Status copy_tree(const std::string& source, const std::string& destination,
                 CopyOptions options) {
  CopyRun run{source, options, nullptr, {}};
  return copy_root(run, destination);
}

PendingDigest::PendingDigest(std::unique_ptr<HashQueue> queue)
    : queue_(std::move(queue)) {}
PendingDigest::PendingDigest(PendingDigest&&) noexcept = default;
PendingDigest& PendingDigest::operator=(PendingDigest&&) noexcept = default;
PendingDigest::~PendingDigest() = default;

Result<std::string> PendingDigest::wait() { return queue_->finish(); }

Result<PendingDigest> start_copy_tree_with_digest(const std::string& source,
                                                  const std::string& destination,
                                                  CopyOptions options) {
  auto hash = std::make_unique<HashQueue>();
  CopyRun run{source, options, hash.get(), std::vector<char>(MEMORY_COPY_CHUNK)};
  if (auto done = copy_root(run, destination); !done) return fail(done.error());
  return PendingDigest(std::move(hash));
}

Result<std::string> copy_tree_with_digest(const std::string& source,
                                          const std::string& destination,
                                          CopyOptions options) {
  auto pending = start_copy_tree_with_digest(source, destination, options);
  if (!pending) return fail(pending.error());
  return pending->wait();
}

}  // namespace zelkon
