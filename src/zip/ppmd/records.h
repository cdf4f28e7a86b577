// The records that the PPMd model keeps in its memory block. They are laid
// out byte for byte as the format's model defines them (12-byte units, 6-byte
// states, 32-bit references), because memory exhaustion, and with it the
// decoded output, depends on exactly how many units each record takes.
#pragma once

#include <cstdint>

namespace zelkon::zip::ppmd {

inline constexpr uint32_t UNIT_SIZE = 12;

// Multi-byte fields are kept as bytes: records of different kinds overlay the
// same memory, and a byte array may alias anything.
inline uint32_t load_u16(const uint8_t* p) { return p[0] | p[1] << 8; }
inline void store_u16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t load_u32(const uint8_t* p) {
  return load_u16(p) | load_u16(p + 2) << 16;
}
inline void store_u32(uint8_t* p, uint32_t v) {
  store_u16(p, v);
  store_u16(p + 2, v >> 16);
}

// One symbol of a context: its frequency and the reference of the context
// that follows it (or of the text position where that context would start).
struct State {
  uint8_t symbol;
  uint8_t freq;
  uint8_t successor_bytes[4];

  uint32_t successor() const { return load_u32(successor_bytes); }
  void set_successor(uint32_t ref) { store_u32(successor_bytes, ref); }
};
static_assert(sizeof(State) == 6 && alignof(State) == 1);

// Context flag bits; no other bits are ever set.
inline constexpr uint8_t FLAG_RESCALED = 0x04;
inline constexpr uint8_t FLAG_HIGH_SYMBOL = 0x08;    // some symbol >= 0x40
inline constexpr uint8_t FLAG_HIGH_PREVIOUS = 0x10;  // made after one >= 0x40
inline constexpr uint8_t FLAG_MASK = 0x1C;

inline uint8_t high_symbol_flag(unsigned symbol) {
  return symbol >= 0x40 ? FLAG_HIGH_SYMBOL : 0;
}

// A context. `num_stats` is the number of symbols minus one; a context with
// one symbol keeps it in place of `summ_freq` and `stats` (one_state), which
// is why those two fields are read as bytes in little-endian order.
struct Context {
  uint8_t num_stats;
  uint8_t flags;
  uint8_t summ_freq_bytes[2];
  uint8_t stats_bytes[4];
  uint8_t suffix_bytes[4];

  uint32_t summ_freq() const { return load_u16(summ_freq_bytes); }
  void set_summ_freq(uint32_t v) { store_u16(summ_freq_bytes, v); }
  uint32_t stats() const { return load_u32(stats_bytes); }
  void set_stats(uint32_t ref) { store_u32(stats_bytes, ref); }
  uint32_t suffix() const { return load_u32(suffix_bytes); }
  void set_suffix(uint32_t ref) { store_u32(suffix_bytes, ref); }
  State* one_state() { return reinterpret_cast<State*>(summ_freq_bytes); }
};
static_assert(sizeof(Context) == UNIT_SIZE && alignof(Context) == 1);

}  // namespace zelkon::zip::ppmd
