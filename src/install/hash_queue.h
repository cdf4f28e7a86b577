// SHA-256 taken on a second thread while the caller goes on copying.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/error.h"
#include "common/fs/fd.h"
#include "install/sha256.h"

namespace zelkon {

// The caller hands over, in stream order, bytes and whole files; a worker
// thread hashes them in that order. Bytes are gathered into pieces, so a
// tree of small files wakes the worker once per piece rather than once per
// file. What waits for the worker is bounded: a few pieces of bytes, and a
// number of files (open descriptors) set by the process's limit on them,
// so memory stays bounded however far the caller runs ahead. When no thread
// can be started, everything is hashed as it is handed over, with the same
// result.
class HashQueue {
 public:
  HashQueue();
  // Abandons whatever is still waiting.
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  void add_bytes(std::string_view bytes);
  // The whole contents of `file`, read from its start by the worker. The
  // file must be readable and no longer change.
  void add_file(fs::Fd file);
  // Waits for everything handed over: the digest as 64 lower-case hex
  // digits, or the first error met while reading a file.
  Result<std::string> finish();

 private:
  struct Piece {
    std::string bytes;
    fs::Fd file;  // hashed after `bytes`, when open
    size_t files() const { return file.get() >= 0 ? 1 : 0; }
  };

  void publish();
  void work();
  void hash_piece(const Piece& piece);
  void stop();

  Sha256 hash_;
  Status failure_;  // the first failure; only the worker sets it
  std::string read_buffer_;
  Piece gathering_;
  std::deque<Piece> waiting_;
  size_t waiting_bytes_ = 0;  // of the pieces in waiting_
  size_t waiting_files_ = 0;
  const size_t max_waiting_files_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::thread worker_;
};

}  // namespace zelkon
