#include "install/digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "common/fs.h"
#include "common/utf8.h"
#include "install/sha256.h"
#include "install/tree_entry.h"

namespace zelkon {

namespace {

struct DigestRun {
  Sha256 hash;
  std::vector<char> buffer = std::vector<char>(FEED_CHUNK);
};

// `fd` is opened by the caller, since the root may be reached through a
// link and the entries below it never are.
Status hash_file(DigestRun& run, Result<fs::Fd> fd,
                 const std::string& relative) {
  run.hash.update(utf8_lossy(relative));
  if (!fd) return fail(fd.error());
  return feed_file(run.hash, fd->get(), run.buffer);
}

// O_NONBLOCK: the entry was a regular file when examined; should it have
// become a FIFO since, the open must not wait for a writer.
constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK;

// Walks in sorted order, so the files arrive in digest order without a
// list of the whole tree. Entries that cannot be listed or examined add
// nothing; only an unreadable file is an error.
Status hash_directory(DigestRun& run, int dir_fd, const std::string& relative) {
  auto entries = fs::list_directory_at(dir_fd);
  if (!entries) return {};
  sort_by_name(*entries);
  for (const fs::DirEntry& entry : *entries) {
    const std::string child = fs::join(relative, entry.name);
    auto type = entry_type(dir_fd, entry);
    if (!type) continue;
    Status done;
    if (*type == S_IFREG) {
      done = hash_file(
          run, fs::open_at(dir_fd, entry.name, READ_FLAGS | O_NOFOLLOW),
          child);
    } else if (*type == S_IFDIR) {
      auto sub = fs::open_directory_at(dir_fd, entry.name);
      if (sub) done = hash_directory(run, sub->get(), child);
    }
    if (!done) return done;
  }
  return {};
}

}  // namespace

Result<std::string> digest(const std::string& root) {
  DigestRun run;
  // The root is taken through a link, as the walk resolves it.
  auto st = fs::stat(root);
  Status done;
  if (st && S_ISDIR(st->st_mode)) {
    if (auto dir = fs::open(root, O_RDONLY | O_DIRECTORY)) {
      done = hash_directory(run, dir->get(), "");
    }
  } else if (st && S_ISREG(st->st_mode)) {
    // A root that is a file is the one entry of its tree, named "".
    done = hash_file(run, fs::open(root, READ_FLAGS), "");
  }
  if (!done) return fail(done.error());
  return run.hash.hex();
}

}  // namespace zelkon
