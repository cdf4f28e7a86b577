// Publishers' keys and signatures made inside a test, in minisign's text
// formats, with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkon::testing {

struct TestKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  // The two lines minisign writes to a public key file.
  std::string public_file() const;
  // The id as minisign shows it.
  std::string id_text() const;
};

// A new key pair with a random id.
TestKey make_key();

// The text of a signature file for `bytes` with `trusted_comment`: the
// hashed form by default; `algorithm` "Ed" signs `bytes` themselves, as
// minisign -l does.
std::string sign(const TestKey& key, std::string_view bytes, std::string_view trusted_comment,
                 std::string_view algorithm = "ED");

// The trusted comment an author writes for a widget.
inline std::string widget_comment(const std::string& id, const std::string& version) {
  return "zelkon-widget:" + id + "@" + version;
}

// `bytes` in padded base64, as minisign's files hold them.
std::string base64(std::string_view bytes);

}  // namespace zelkon::testing
