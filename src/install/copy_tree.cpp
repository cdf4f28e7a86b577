#include "install/copy_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"
#include "install/sha256.h"
#include "install/tree_entry.h"

namespace zelkon {

namespace {

struct CopyRun {
  std::string source;  // the root, for the walker's messages
  CopyOptions options;
  // When set, the walk goes in digest order and every file is fed to it.
  Sha256* hash = nullptr;
  std::vector<char> buffer;  // what the hashing copy reads through
};

Error walk_error(const CopyRun& run, const std::string& relative,
                 const Error& cause) {
  return Error{cat("IO error for operation on ",
                   entry_path(run.source, relative), ": ", cause.message),
               nullptr};
}

std::unexpected<Error> refuse_symlink() {
  return fail("widget directory contains a symlink");
}

// Only regular files are copied. EINVAL is what the kernel answers for
// copying from such a file, and no device or socket is ever opened.
std::unexpected<Error> refuse_special_file() { return fail_os(EINVAL); }

Status copy_contents(CopyRun& run, int in, int out,
                     const std::string& relative) {
  if (!run.hash) return fs::copy_data(in, out);
  run.hash->update(utf8_lossy(relative));
  return feed_file(*run.hash, in, run.buffer, out);
}

Status copy_file(CopyRun& run, int src_dir, const std::string& src_name,
                 int dst_dir, const std::string& dst_name,
                 const std::string& relative) {
  // The entry was a regular file when examined. O_NONBLOCK keeps a FIFO
  // swapped in since from blocking the open, and the type check refuses it.
  auto in = fs::open_at(src_dir, src_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (!in) return fail(in.error());
  auto st = fs::fstat(in->get());
  if (!st) return fail(st.error());
  if (!S_ISREG(st->st_mode)) return refuse_special_file();
  auto out =
      fs::open_at(dst_dir, dst_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
  if (!out) return fail(out.error());
  if (auto c = copy_contents(run, in->get(), out->get(), relative); !c) {
    return c;
  }
  if (auto m = fs::set_mode(out->get(), st->st_mode); !m) return m;
  if (run.options.start_writeback) fs::start_writeback(out->get());
  return {};
}

// An existing directory is accepted; a link in its place is not followed.
Result<fs::Fd> make_or_open_directory_at(int dir_fd, const std::string& name) {
  auto made = fs::make_directory_at(dir_fd, name);
  auto opened = fs::open_directory_at(dir_fd, name);
  if (!opened && !made) return fail(made.error());
  return opened;
}

Status copy_entries(CopyRun& run, int src_dir, int dst_dir,
                    const std::string& relative);

Status copy_subdirectory(CopyRun& run, int src_dir, int dst_dir,
                         const std::string& name, const std::string& relative) {
  auto dst = make_or_open_directory_at(dst_dir, name);
  if (!dst) return fail(dst.error());
  auto src = fs::open_directory_at(src_dir, name);
  if (!src) return fail(walk_error(run, relative, src.error()));
  return copy_entries(run, src->get(), dst->get(), relative);
}

Status copy_entry(CopyRun& run, int src_dir, int dst_dir,
                  const fs::DirEntry& entry, const std::string& relative) {
  auto type = entry_type(src_dir, entry);
  if (!type) return fail(walk_error(run, relative, type.error()));
  if (*type == S_IFLNK) return refuse_symlink();
  if (*type == S_IFDIR) {
    return copy_subdirectory(run, src_dir, dst_dir, entry.name, relative);
  }
  if (*type != S_IFREG) return refuse_special_file();
  return copy_file(run, src_dir, entry.name, dst_dir, entry.name, relative);
}

Status copy_entries(CopyRun& run, int src_dir, int dst_dir,
                    const std::string& relative) {
  auto entries = fs::list_directory_at(src_dir);
  if (!entries) return fail(walk_error(run, relative, entries.error()));
  if (run.hash) sort_by_name(*entries);
  for (const fs::DirEntry& entry : *entries) {
    const std::string child = fs::join(relative, entry.name);
    if (auto done = copy_entry(run, src_dir, dst_dir, entry, child); !done) {
      return done;
    }
  }
  return {};
}

Status copy_root(CopyRun& run, const std::string& destination) {
  auto st = fs::lstat(run.source);
  if (!st) return fail(walk_error(run, "", st.error()));
  // Tested before anything is created: a refused root leaves no
  // destination behind.
  if (S_ISLNK(st->st_mode)) return refuse_symlink();
  if (S_ISREG(st->st_mode)) {
    return copy_file(run, AT_FDCWD, run.source, AT_FDCWD, destination, "");
  }
  if (!S_ISDIR(st->st_mode)) return refuse_special_file();
  if (auto made = fs::create_directories(destination); !made) return made;
  auto dst = fs::open(destination, O_RDONLY | O_DIRECTORY);
  if (!dst) return fail(dst.error());
  auto src = fs::open(run.source, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!src) return fail(walk_error(run, "", src.error()));
  return copy_entries(run, src->get(), dst->get(), "");
}

}  // namespace

Status copy_tree(const std::string& source, const std::string& destination,
                 CopyOptions options) {
  CopyRun run{source, options, nullptr, {}};
  return copy_root(run, destination);
}

Result<std::string> copy_tree_with_digest(const std::string& source,
                                          const std::string& destination,
                                          CopyOptions options) {
  Sha256 hash;
  CopyRun run{source, options, &hash, std::vector<char>(FEED_CHUNK)};
  if (auto done = copy_root(run, destination); !done) return fail(done.error());
  return hash.hex();
}

}  // namespace zelkon
