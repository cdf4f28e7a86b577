// Copying a widget tree that must hold no symbolic link.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "common/error.h"

namespace zelkon {

class HashQueue;

struct CopyOptions {
  // Starts writing each copied file that is not small to disk as soon as
  // it is complete, for a copy that a flush of its file system will soon
  // make durable.
  bool start_writeback = false;
  // When hashing: files of at least this size are copied inside the kernel
  // and read back from the copy for the digest, on a second thread; smaller
  // ones pass through memory once, for both.
  off_t kernel_copy_from = 64 * 1024;
};

// Copies the tree at `source` into `destination` (created with missing
// parents). Refuses any symbolic link, the root included, and any special
// file. Files keep their permission bits; directories get default modes.
// Entries are taken in listing order; a refused tree leaves what was copied
// before the refusal.
Status copy_tree(const std::string& source, const std::string& destination,
                 CopyOptions options = {});

// A digest still being taken on a second thread.
class PendingDigest {
 public:
  explicit PendingDigest(std::unique_ptr<HashQueue> queue);
  PendingDigest(PendingDigest&&) noexcept;
  PendingDigest& operator=(PendingDigest&&) noexcept;
  // Abandons the digest if it was not waited for.
  ~PendingDigest();

  // Waits for it: the digest as 64 lower-case hex digits, or the first
  // error met while reading the copy.
  Result<std::string> wait();

 private:
  std::unique_ptr<HashQueue> queue_;
};

// copy_tree taken in digest order, hashing each file while it is copied:
// for a new or empty `destination`, what digest(destination) would give,
// without reading the copy again. The digest is of the bytes the copy
// holds. It may still be in the making when the copy is done: the caller
// goes on (a flush, say) meanwhile, and waits for it when it needs it.
Result<PendingDigest> start_copy_tree_with_digest(const std::string& source,
                                                  const std::string& destination,
                                                  CopyOptions options = {});
// As start_copy_tree_with_digest, waiting for the digest.
Result<std::string> copy_tree_with_digest(const std::string& source,
                                          const std::string& destination,
                                          CopyOptions options = {});

}  // namespace zelkon
