#include "trust/verify.h"

#include <vector>

namespace zelkon {

namespace {

// Picks the fastest implementations for this processor; once is enough,
// and a failure (no entropy source, which verifying never needs) leaves
// the portable ones.
void init_sodium() {
  static const int done = sodium_init();
  (void)done;
}

}  // namespace

FileHash::FileHash() {
  init_sodium();
  crypto_generichash_init(&state_, nullptr, 0, 64);
}

void FileHash::update(std::string_view bytes) {
  crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size());
}

std::array<uint8_t, 64> FileHash::finish() {
  std::array<uint8_t, 64> hash;
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

bool signature_verifies(const Signature& signature, const TrustedKey& key,
                        const std::array<uint8_t, 64>& file_hash) {
  init_sodium();
  if (crypto_sign_verify_detached(signature.signature.data(), file_hash.data(),
                                  file_hash.size(), key.public_key.data()) != 0) {
    return false;
  }
  // The global signature covers the file's signature and the comment, so
  // neither can be taken from another signature.
  std::vector<uint8_t> signed_text(signature.signature.begin(), signature.signature.end());
  signed_text.insert(signed_text.end(), signature.trusted_comment.begin(),
                     signature.trusted_comment.end());
  return crypto_sign_verify_detached(signature.global_signature.data(), signed_text.data(),
                                     signed_text.size(), key.public_key.data()) == 0;
}

}  // namespace zelkon
