/*
 * Picks the mode by host: Unix attributes carry it as stored, MS-DOS ones are translated, and
 * other hosts give none.
 */
#include "zip/entry_mode.h"

namespace zelkon::zip {

namespace {

constexpr uint8_t HOST_MSDOS = 0;
constexpr uint8_t HOST_UNIX = 3;
constexpr uint32_t DOS_READ_ONLY = 0x01;
constexpr uint32_t DOS_DIRECTORY = 0x10;

// MS-DOS knows only files and directories, so this can never yield a link.
uint32_t mode_from_dos(uint32_t attributes) {
  const bool directory = attributes & DOS_DIRECTORY;
  uint32_t mode = directory ? 0040755 : 0100644;
  // Drops all three write bits: a read-only file becomes 0100444, a directory 0040555.
  if (attributes & DOS_READ_ONLY) mode &= ~0222u;
  return mode;
}

}  // namespace

std::optional<uint32_t> unix_mode(uint16_t version_made_by,
                                  uint32_t external_attributes) {
  if (external_attributes == 0) return std::nullopt;
  switch (version_made_by >> 8) {
    case HOST_UNIX:
      // 0x81A40000 gives 0100644; attributes with only low bits set give mode 0, not none.
      return external_attributes >> 16;
    case HOST_MSDOS:
      return mode_from_dos(external_attributes & 0xFF);
    default:
      return std::nullopt;
  }
}

}  // namespace zelkon::zip
