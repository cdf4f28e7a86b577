/*
 * Copies text in one pass, replacing what a terminal would act on with visible escapes. ASCII
 * bytes are judged by value; longer sequences are measured by utf8_sequence_length, decoded, and
 * checked by is_shown_escaped, whose answer picks between an escape and the original bytes.
 */
#include "common/printable.h"

#include <cstdint>

#include "common/utf8.h"

namespace zelkon {

namespace {

constexpr char HEX[] = "0123456789abcdef";

void append_byte_escape(std::string& out, uint8_t byte) {
  out += "\\x";
  out += HEX[byte >> 4];
  out += HEX[byte & 0xF];
}

void append_code_point_escape(std::string& out, uint32_t code_point) {
  out += "\\u";
  // Four digits, highest first, are enough because is_shown_escaped accepts nothing above U+2069.
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(code_point >> shift) & 0xF];
}

// The code point of the well-formed sequence `s` of `length` bytes.
uint32_t decode(std::string_view s, size_t length) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  // For C2 9B this is 0x02 << 6 | 0x1B, or 0x9B.
  if (length == 2) return (byte(0) & 0x1Fu) << 6 | (byte(1) & 0x3Fu);
  if (length == 3) {
    return (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  }
  // Every other length is read as four bytes, so a shorter sequence must not get here.
  return (byte(0) & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 |
         (byte(2) & 0x3Fu) << 6 | (byte(3) & 0x3Fu);
}

bool is_shown_escaped(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80) {
      if (byte < 0x20 || byte == 0x7F) {
        append_byte_escape(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      append_byte_escape(out, byte);
      // Step over one byte only, so that the next can still start a well-formed sequence.
      ++i;
      continue;
    }
    const uint32_t code_point = decode(text.substr(i, length), length);
    if (is_shown_escaped(code_point)) {
      append_code_point_escape(out, code_point);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace zelkon
