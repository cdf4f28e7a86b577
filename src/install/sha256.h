// SHA-256 of byte streams, fed piece by piece.
#pragma once

#include <nettle/sha2.h>

#include <span>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zelkon {

class Sha256 {
 public:
  Sha256() { sha256_init(&ctx_); }

  void update(std::string_view bytes);
  // The value as 64 lower-case hex digits. Ends the computation.
  std::string hex();

 private:
  sha256_ctx ctx_;
};

// The read size for hashing files: large enough that a big file costs few
// system calls, small enough that memory stays flat whatever a tree holds.
inline constexpr size_t FEED_CHUNK = 256 * 1024;

// Feeds everything from `fd`'s offset to its end into `hash`, reading
// through `buffer`.
Status feed_file(Sha256& hash, int fd, std::span<char> buffer);

}  // namespace zelkon
