#include "install/hash_queue.h"

#include <new>
#include <system_error>

#include "common/fs.h"

namespace zelkon {

namespace {

// Bytes gathered before the worker is woken for them.
constexpr size_t PIECE_BYTES = 64 * 1024;
// Pieces that may wait for the worker before the caller waits for it.
constexpr size_t MAX_WAITING = 4;

}  // namespace

HashQueue::HashQueue() : read_buffer_(FEED_CHUNK, '\0') {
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
  changed_.wait(lock, [this] { return waiting_.size() < MAX_WAITING; });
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
