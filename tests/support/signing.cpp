/*
 * Generates Ed25519 keys and writes public key files and detached signatures as text with
 * libsodium. A key from make_key carries its random id into both the public key file and each
 * signature, which is how the two can be matched. Signing makes two signatures: one over the
 * content, and one that ties the trusted comment to the first.
 */
#include "support/signing.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

#include "trust/minisign_text.h"

namespace zelkon::testing {

namespace {

// sodium_init may be called repeatedly: it returns 1 when the library is already set up, so only a
// negative result is a failure.
void ready() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

}  // namespace

std::string base64(std::string_view bytes) {
  // The length libsodium gives includes the terminating NUL, which is written into the string and
  // then dropped.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

TestKey make_key() {
  ready();
  TestKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
  randombytes_buf(key.id.data(), key.id.size());
  return key;
}

std::string TestKey::id_text() const { return key_id_text(id); }

std::string TestKey::public_file() const {
  // 2 bytes of algorithm, 8 of id and 32 of key make 42 bytes, or 56 characters of base64.
  std::string bytes = "Ed";
  bytes.append(reinterpret_cast<const char*>(id.data()), id.size());
  bytes.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
  return "untrusted comment: minisign public key " + id_text() + "\n" + base64(bytes) + "\n";
}

std::string sign(const TestKey& key, std::string_view bytes, std::string_view trusted_comment,
                 std::string_view algorithm) {
  ready();
  std::vector<unsigned char> message(bytes.begin(), bytes.end());
  // The hashed form signs the 64-byte BLAKE2b digest in place of the content. The digest is read
  // from `bytes`, so overwriting `message` does no harm.
  if (algorithm == "ED") {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(message.data(), message.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
  }
  std::array<unsigned char, 64> signature;
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       key.secret_key.data());
  // The second signature covers the 64 raw bytes of the first followed by the comment's text, so
  // changing either one breaks it.
  std::vector<unsigned char> global(signature.begin(), signature.end());
  global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<unsigned char, 64> global_signature;
  crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(),
                       key.secret_key.data());

  std::string line2(algorithm);
  line2.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
  line2.append(reinterpret_cast<const char*>(signature.data()), signature.size());
  return "untrusted comment: signature from a test key\n" + base64(line2) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global_signature.data()),
                                 global_signature.size())) +
         "\n";
}

}  // namespace zelkon::testing
