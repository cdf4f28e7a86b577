// The Deflate64 history window: the last 64 KiB of output, which matches
// copy from, and the decoded bytes not yet handed to the reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zelkon::zip::deflate64 {

// A plain cursor over storage that the decoder owns, so that the decoding
// loop can keep it in registers. The ring holds HISTORY bytes and a few
// more: a match may then write whole words past its end, over bytes too old
// to be copied from again, and needs no byte-exact tail.
struct Window {
  static constexpr uint32_t HISTORY = 65536;  // the farthest a match reaches
  static constexpr uint32_t SPARE = 32;
  static constexpr uint32_t RING = HISTORY + SPARE;
  // The storage to allocate: the ring, then room for word writes past it.
  static constexpr uint32_t STORAGE = RING + SPARE;

  uint8_t* data = nullptr;
  uint32_t pos = 0;  // where the next byte goes

  void put(uint8_t byte) {
    data[pos] = byte;
    if (++pos == RING) pos = 0;
  }

  // Appends `length` bytes copied from `distance` back, the copy overlapping
  // itself when distance < length. REQUIRES: 1 <= distance <= HISTORY and
  // distance no more than the bytes written; length <= HISTORY.
  void copy_match(uint32_t distance, uint32_t length) {
    uint32_t from = pos >= distance ? pos - distance : pos + RING - distance;
    if (pos + length <= RING && from + length <= RING) {
      // A source that lies after the destination in the ring (the match
      // reaches back across the ring's start) is at least SPARE bytes on.
      uint32_t gap = from < pos ? distance : RING - distance;
      if (gap >= 8) {
        copy_words(data + pos, data + from, length);
      } else if (distance == 1) {
        std::memset(data + pos, data[from], length);
      } else {
        for (uint32_t i = 0; i < length; ++i) data[pos + i] = data[from + i];
      }
      pos += length;
      if (pos == RING) pos = 0;
      return;
    }
    for (uint32_t i = 0; i < length; ++i) {
      data[pos] = data[from];
      if (++pos == RING) pos = 0;
      if (++from == RING) from = 0;
    }
  }

  // Appends bytes taken as they are (a stored block).
  void append(const uint8_t* bytes, uint32_t length) {
    uint32_t first = std::min(length, RING - pos);
    std::memcpy(data + pos, bytes, first);
    std::memcpy(data, bytes + first, length - first);
    pos = (pos + length) % RING;
  }

  // Copies out the last `length` bytes written. REQUIRES: length <= HISTORY.
  void copy_recent(uint8_t* out, uint32_t length) const {
    uint32_t start = pos >= length ? pos - length : pos + RING - length;
    uint32_t first = std::min(length, RING - start);
    std::memcpy(out, data + start, first);
    std::memcpy(out + first, data, length - first);
  }

 private:
  // Copies in 8-byte steps, each reading only bytes already in place, and may
  // write up to 7 bytes past the end. REQUIRES: the source at least 8 bytes
  // behind the destination, or ahead of it.
  static void copy_words(uint8_t* to, const uint8_t* from, uint32_t length) {
    uint8_t* end = to + length;
    do {
      uint64_t word;
      std::memcpy(&word, from, 8);
      std::memcpy(to, &word, 8);
      to += 8;
      from += 8;
    } while (to < end);
  }
};

}  // namespace zelkon::zip::deflate64
