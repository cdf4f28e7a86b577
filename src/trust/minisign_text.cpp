/*
 * Splits text into lines, decodes base64 of a known length, reads a file up to a bound and prints
 * key ids, where the lines are views into the caller's text, which must outlive them.
 */
#include "trust/minisign_text.h"

#include <sodium.h>

#include "common/fs.h"

namespace zelkon {

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool decode_base64(std::string_view line, std::span<uint8_t> out) {
  // The padded length: anything longer or shorter cannot hold the bytes.
  if (line.size() != (out.size() + 2) / 3 * 4) return false;
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), line.data(), line.size(),
                        nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return false;
  }
  // Given `end`, libsodium reports success even when it stops early at a foreign character, so
  // both the byte count and the stopping point are tested.
  return length == out.size() && end == line.data() + line.size();
}

Result<std::string> read_at_most(int fd, size_t limit) {
  std::string text(limit + 1, '\0');
  size_t got = 0;
  // A read may return fewer bytes than asked for; just 0 means the end of the file.
  while (got < text.size()) {
    auto n = fs::read_some(fd, std::span<char>(text).subspan(got));
    if (!n) return fail(n.error());
    if (*n == 0) break;
    got += *n;
  }
  text.resize(got);
  return text;
}

std::string key_id_text(std::span<const uint8_t, 8> id) {
  constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string text;
  // The last byte is written first: 01 00 00 00 00 00 00 AB gives AB00000000000001.
  for (size_t i = id.size(); i-- > 0;) {
    text += DIGITS[id[i] >> 4];
    text += DIGITS[id[i] & 0xF];
  }
  return text;
}

}  // namespace zelkon
