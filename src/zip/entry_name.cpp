#include "zip/entry_name.h"

#include <array>

#include "common/utf8.h"
#include "zip/crc32.h"
#include "zip/extra_field.h"

namespace zelkon::zip {

namespace {

constexpr uint16_t UTF8_NAME_FLAG = 1u << 11;

// Code page 437 above 0x7F, the encoding the original MS-DOS tools wrote.
// Below 0x80 it agrees with ASCII for every character a name can use.
constexpr std::array<uint16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, uint16_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (const char c : raw) {
    const auto b = static_cast<uint8_t>(c);
    append_utf8(out, b < 0x80 ? b : CP437_HIGH[b - 0x80]);
  }
  return out;
}

// The Info-ZIP Unicode Path field: version 1, the CRC-32 of the stored name
// it stands for, then the name in UTF-8. A CRC that does not match means a
// tool renamed the entry without updating the field, so the field is stale;
// a field without a name says nothing. Either way the stored name stands.
std::optional<std::string> unicode_path(std::string_view raw,
                                        std::span<const uint8_t> extra) {
  const auto field = find_extra_field(extra, UNICODE_PATH_EXTRA_ID);
  if (!field || field->size() < 5 || (*field)[0] != 1) return std::nullopt;
  const auto raw_bytes = std::span(
      reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
  if (le32(*field, 1) != crc32_update(0, raw_bytes)) return std::nullopt;
  const auto name = field->subspan(5);
  if (name.empty()) return std::nullopt;
  return utf8_lossy(std::string_view(
      reinterpret_cast<const char*>(name.data()), name.size()));
}

}  // namespace

std::string decode_entry_name(std::string_view raw, uint16_t flags,
                              std::span<const uint8_t> extra) {
  if (auto name = unicode_path(raw, extra)) return std::move(*name);
  if (flags & UTF8_NAME_FLAG) return utf8_lossy(raw);
  return cp437_to_utf8(raw);
}

}  // namespace zelkon::zip
