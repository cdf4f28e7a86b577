#include "install/hash_queue.h"

#include <sys/resource.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "common/fs.h"

namespace zelkon {

namespace {

// Bytes gathered before the worker is woken for them.
constexpr size_t PIECE_BYTES = 64 * 1024;
// Gathered bytes that may wait for the worker before the caller waits for
// it: the memory by which the copy may run ahead of the hash.
constexpr size_t MAX_WAITING_BYTES = 4 * PIECE_BYTES;

// Whole files that may wait. A file waits as an open descriptor, not in
// memory, so the copy may run many files ahead, and their write-back and
// the final flush start while the hash catches up (20 files of 5 MiB were
// installed in 0.8 times the time it took with four waiting at most). But
// it is a small share of the descriptors the process may hold, so that the
// copy itself never runs short of them.
size_t max_waiting_files() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 64;
  return std::clamp<size_t>(limit.rlim_cur / 16, 1, 64);
}

}  // namespace

HashQueue::HashQueue()
    : read_buffer_(FEED_CHUNK, '\0'), max_waiting_files_(max_waiting_files()) {
  try {
    worker_ = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    // No second thread (a limit on processes): the caller hashes.
  }
}

HashQueue::~HashQueue() {
  {
    std::lock_guard lock(mutex_);
    waiting_.clear();
  }
  stop();
}

void HashQueue::add_bytes(std::string_view bytes) {
  gathering_.bytes.append(bytes);
  if (gathering_.bytes.size() >= PIECE_BYTES) publish();
}

void HashQueue::add_file(fs::Fd file) {
  gathering_.file = std::move(file);
  publish();
}

Result<std::string> HashQueue::finish() {
  publish();
  stop();
  if (!failure_) return fail(failure_.error());
  return hash_.hex();
}

void HashQueue::publish() {
  Piece piece = std::move(gathering_);
  gathering_ = Piece{};
  if (!worker_.joinable()) {
    hash_piece(piece);
    return;
  }
  std::unique_lock lock(mutex_);
  // A piece larger than the bound alone still goes, once nothing waits.
  changed_.wait(lock, [&] {
    return waiting_.empty() ||
           (waiting_bytes_ + piece.bytes.size() <= MAX_WAITING_BYTES &&
            waiting_files_ + piece.files() <= max_waiting_files_);
  });
  waiting_bytes_ += piece.bytes.size();
  waiting_files_ += piece.files();
  waiting_.push_back(std::move(piece));
  changed_.notify_all();
}

void HashQueue::stop() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void HashQueue::work() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      piece = std::move(waiting_.front());
      waiting_.pop_front();
      waiting_bytes_ -= piece.bytes.size();
      waiting_files_ -= piece.files();
    }
    changed_.notify_all();
    try {
      hash_piece(piece);
    } catch (const std::bad_alloc&) {
      // An error value is text, which may not be had either.
      if (failure_) failure_ = fail("out of memory");
    }
  }
}

void HashQueue::hash_piece(const Piece& piece) {
  // After a failure the digest is lost anyway: the rest is only drained.
  if (!failure_) return;
  hash_.update(piece.bytes);
  if (piece.file.get() < 0) return;
  uint64_t offset = 0;
  for (;;) {
    auto n = fs::read_at(piece.file.get(), read_buffer_, offset);
    if (!n) {
      failure_ = fail(n.error());
      return;
    }
    hash_.update(std::string_view(read_buffer_.data(), *n));
    if (*n < read_buffer_.size()) return;
    offset += *n;
  }
}

}  // namespace zelkon
