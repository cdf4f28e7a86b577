/*
 * Computes SHA-256 incrementally over nettle's context and renders the digest as text; feed_file
 * drives update with whatever each read returns, so memory use is bounded by the caller's buffer.
 */
#include "install/sha256.h"

#include "common/fs.h"

namespace zelkon {

void Sha256::update(std::string_view bytes) {
  sha256_update(&ctx_, bytes.size(),
                reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string Sha256::hex() {
  uint8_t value[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx_, sizeof value, value);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof value);
  for (uint8_t b : value) {
    // High half first: the byte 0x3f becomes "3f".
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

Status feed_file(Sha256& hash, int fd, std::span<char> buffer) {
  for (;;) {
    auto n = fs::read_some(fd, buffer);
    if (!n) return fail(n.error());
    if (*n == 0) return {};
    hash.update(std::string_view(buffer.data(), *n));
  }
}

}  // namespace zelkon
