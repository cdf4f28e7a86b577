#include "install/digest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "common/printable.h"
#include "common/fs.h"
#include "common/fs/tree_walk.h"
#include "common/text.h"
#include "common/utf8.h"
#include "install/sha256.h"
#include "install/tree_entry.h"

namespace zelkon {

namespace {

// O_NONBLOCK: the entry was a regular file when examined; should it have
// become a FIFO since, the open must not wait for a writer.
constexpr int READ_FLAGS = O_RDONLY | O_NONBLOCK;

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

// Walks in sorted order, so the files arrive in digest order without a
// list of the whole tree. Whatever cannot be listed, examined or read
// fails the digest: a digest that left part of the tree out would be
// recorded as the tree's.
class TreeHasher : public fs::TreeVisitor {
 public:
  TreeHasher(DigestRun& run, const std::string& root,
             const KnownContents* known = nullptr)
      : run_(run), root_(root), known_(known) {}

  void order(std::vector<fs::DirEntry>& entries) override {
    sort_by_name(entries);
  }

  Result<Step> visit(int dir_fd, const fs::DirEntry& entry,
                     const std::string& relative) override {
    auto type = entry_type(dir_fd, entry);
    if (!type) return fail(walk_error(relative, type.error()));
    if (*type == S_IFDIR) return Step::DESCEND;
    if (*type == S_IFREG) {
      // Bytes the caller wrote there itself are not read back.
      if (const std::string* bytes = known(relative)) {
        run_.hash.update(utf8_lossy(relative));
        run_.hash.update(*bytes);
        return Step::NEXT;
      }
      auto fd = fs::open_at(dir_fd, entry.name, READ_FLAGS | O_NOFOLLOW);
      if (auto done = hash_file(run_, std::move(fd), relative); !done) {
        return fail(done.error());
      }
    } else if (!refused_) {
      refused_ = RefusedEntry{relative, *type};
    }
    return Step::NEXT;
  }

  Error walk_error(const std::string& relative, const Error& cause) override {
    return Error{cat("IO error for operation on ",
                     printable(entry_path(root_, relative)), ": ", cause.message),
                 nullptr};
  }

  const std::optional<RefusedEntry>& refused() const { return refused_; }

 private:
  const std::string* known(const std::string& relative) const {
    if (known_ == nullptr) return nullptr;
    const auto it = known_->find(relative);
    return it == known_->end() ? nullptr : &it->second;
  }

  DigestRun& run_;
  const std::string& root_;
  const KnownContents* known_;
  std::optional<RefusedEntry> refused_;
};

}  // namespace

Result<std::string> digest(const std::string& root, const KnownContents& known) {
  DigestRun run;
  TreeHasher hasher(run, root, &known);
  // The root is taken through a link, as the walk resolves it.
  auto st = fs::stat(root);
  if (!st) return fail(hasher.walk_error("", st.error()));
  Status done;
  if (S_ISDIR(st->st_mode)) {
    auto dir = fs::open(root, O_RDONLY | O_DIRECTORY);
    if (!dir) return fail(hasher.walk_error("", dir.error()));
    done = fs::walk_tree(std::move(*dir), hasher);
  } else if (S_ISREG(st->st_mode)) {
    // A root that is a file is the one entry of its tree, named "".
    done = hash_file(run, fs::open(root, READ_FLAGS), "");
  }
  if (!done) return fail(done.error());
  return run.hash.hex();
}

Result<DirectoryDigest> digest_directory(const std::string& root) {
  auto dir = fs::open(root, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (!dir) {
    DigestRun run;
    return fail(TreeHasher(run, root).walk_error("", dir.error()));
  }
  return digest_directory(std::move(*dir), root);
}

Result<DirectoryDigest> digest_directory(fs::Fd dir, const std::string& shown) {
  DigestRun run;
  TreeHasher hasher(run, shown);
  if (auto done = fs::walk_tree(std::move(dir), hasher); !done) {
    return fail(done.error());
  }
  return DirectoryDigest{run.hash.hex(), hasher.refused()};
}

}  // namespace zelkon
