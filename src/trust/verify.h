// Checking a signature with libsodium, the library minisign itself uses,
// so that zelkon accepts exactly what `minisign -V` accepts.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "trust/signature.h"
#include "trust/trusted_key.h"

namespace zelkon {

// The BLAKE2b-512 of bytes given piece by piece, as the hashed form signs.
class FileHash {
 public:
  FileHash();
  void update(std::string_view bytes);
  std::array<uint8_t, 64> finish();

 private:
  crypto_generichash_state state_;
};

// True when `key` made both the signature of the file whose hash is
// `file_hash` and the global signature of its trusted comment.
// REQUIRES: `key` has the signature's key id.
bool signature_verifies(const Signature& signature, const TrustedKey& key,
                        const std::array<uint8_t, 64>& file_hash);

}  // namespace zelkon
