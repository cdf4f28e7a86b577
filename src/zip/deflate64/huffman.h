// Decoding tables for the canonical Huffman codes of Deflate64 blocks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zelkon::zip::deflate64 {

// What a code decodes to, packed so that one load answers a lookup:
// bits 0-7 the code length, 8-12 the count of extra bits (or a subtable's
// index bits), 13-15 the kind, 16-31 the value (a literal byte, the base of
// a length or distance, a code-length symbol, or a subtable's offset).
using TableEntry = uint32_t;

enum class EntryKind : uint32_t {
  BASE = 0,  // a length or distance base, or a code-length symbol
  LITERAL = 1,
  END_OF_BLOCK = 2,
  SUBTABLE = 3,
  INVALID = 4,  // no code, or a symbol that the format does not allow
};

constexpr TableEntry make_entry(EntryKind kind, uint32_t value,
                                uint32_t extra_bits = 0) {
  return value << 16 | uint32_t(kind) << 13 | extra_bits << 8;
}
constexpr unsigned entry_length(TableEntry e) { return e & 0xFF; }
constexpr unsigned entry_extra_bits(TableEntry e) { return (e >> 8) & 0x1F; }
constexpr EntryKind entry_kind(TableEntry e) { return EntryKind(e >> 13 & 7); }
constexpr uint32_t entry_value(TableEntry e) { return e >> 16; }

enum class CodeCheck { OK, OVER_SUBSCRIBED, INCOMPLETE };

// Which incomplete codes a table accepts. Literal/length and distance codes
// may be empty or a single one-bit code (an encoder with one symbol to send
// has no second one); a code-length code must be complete.
enum class Sparse { ALLOWED, REFUSED };

// Fills `table`: 2^primary_bits entries indexed by the next stream bits, then
// subtables for longer codes. `lengths[s]` is the code length of symbol s
// (0 to 15, 0 for none) and `meanings[s]` its entry without the length.
// `table` must have room for the largest subtables a complete code can need.
// REQUIRES: primary_bits <= 11; meanings as long as lengths.
CodeCheck build_table(std::span<const uint8_t> lengths,
                      std::span<const TableEntry> meanings,
                      unsigned primary_bits, Sparse sparse,
                      std::span<TableEntry> table);

// A decoding table with a fixed primary size, so that the mask is a constant.
// `Capacity` must cover the primary part plus the subtables of any complete
// code; build() fails safe if it does not.
template <unsigned PrimaryBits, size_t Capacity>
class HuffmanTable {
 public:
  CodeCheck build(std::span<const uint8_t> lengths,
                  std::span<const TableEntry> meanings, Sparse sparse) {
    return build_table(lengths, meanings, PrimaryBits, sparse, entries_);
  }

  // The entry for the code at the start of `bits`, which must hold the
  // longest code; consuming entry_length() bits passes it.
  TableEntry lookup(uint64_t bits) const {
    TableEntry e = entries_[bits & MASK];
    if (entry_kind(e) == EntryKind::SUBTABLE) {
      uint32_t index =
          (bits >> PrimaryBits) & ((uint32_t(1) << entry_extra_bits(e)) - 1);
      e = entries_[entry_value(e) + index];
    }
    return e;
  }

 private:
  static constexpr uint64_t MASK = (uint64_t(1) << PrimaryBits) - 1;
  std::array<TableEntry, Capacity> entries_{};
};

}  // namespace zelkon::zip::deflate64
