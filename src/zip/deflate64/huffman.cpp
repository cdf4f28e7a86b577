#include "zip/deflate64/huffman.h"

#include <algorithm>

namespace zelkon::zip::deflate64 {

namespace {

constexpr unsigned MAX_CODE_LENGTH = 15;
constexpr unsigned MAX_PRIMARY_BITS = 11;

// Deflate sends a code's bits most significant first, but the bit reader
// yields the stream least significant first.
uint32_t reversed(uint32_t code, unsigned length) {
  uint32_t out = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1) out = out << 1 | (code & 1);
  return out;
}

using CodeCounts = std::array<uint32_t, MAX_CODE_LENGTH + 1>;

// The first canonical code of each length: codes follow all shorter ones
// and, within a length, go up in symbol order.
CodeCounts first_codes(const CodeCounts& count) {
  CodeCounts next{};
  uint32_t code = 0;
  for (unsigned len = 1; len <= MAX_CODE_LENGTH; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  return next;
}

CodeCheck check_lengths(const CodeCounts& count, Sparse sparse) {
  int32_t left = 1;  // unused codes of the current length
  uint32_t codes = 0;
  for (unsigned len = 1; len <= MAX_CODE_LENGTH; ++len) {
    left = 2 * left - int32_t(count[len]);
    if (left < 0) return CodeCheck::OVER_SUBSCRIBED;
    codes += count[len];
  }
  if (left == 0) return CodeCheck::OK;
  bool sparse_ok = sparse == Sparse::ALLOWED &&
                   (codes == 0 || (codes == 1 && count[1] == 1));
  return sparse_ok ? CodeCheck::OK : CodeCheck::INCOMPLETE;
}

}  // namespace

CodeCheck build_table(std::span<const uint8_t> lengths,
                      std::span<const TableEntry> meanings,
                      unsigned primary_bits, Sparse sparse,
                      std::span<TableEntry> table) {
  CodeCounts count{};
  for (uint8_t len : lengths) count[len]++;
  count[0] = 0;
  if (CodeCheck c = check_lengths(count, sparse); c != CodeCheck::OK) return c;

  const uint32_t primary_size = uint32_t(1) << primary_bits;
  const uint32_t primary_mask = primary_size - 1;
  const TableEntry invalid = make_entry(EntryKind::INVALID, 0);
  std::fill_n(table.begin(), primary_size, invalid);

  // Size each subtable for the longest code that shares its prefix.
  std::array<uint8_t, size_t(1) << MAX_PRIMARY_BITS> longest{};
  CodeCounts next = first_codes(count);
  for (uint8_t len : lengths) {
    if (len <= primary_bits) continue;
    uint8_t& l = longest[reversed(next[len]++, len) & primary_mask];
    l = std::max(l, len);
  }
  size_t used = primary_size;
  for (uint32_t prefix = 0; prefix < primary_size; ++prefix) {
    if (longest[prefix] == 0) continue;
    unsigned index_bits = longest[prefix] - primary_bits;
    size_t size = size_t(1) << index_bits;
    // Unreachable with the capacities the decoder uses, which cover every
    // complete code; kept so that a wrong capacity fails safe.
    if (used + size > table.size()) return CodeCheck::OVER_SUBSCRIBED;
    table[prefix] =
        make_entry(EntryKind::SUBTABLE, uint32_t(used), index_bits) |
        primary_bits;
    std::fill_n(table.begin() + used, size, invalid);
    used += size;
  }

  // A code shorter than the index fills every slot whose low bits are it.
  next = first_codes(count);
  for (size_t s = 0; s < lengths.size(); ++s) {
    unsigned len = lengths[s];
    if (len == 0) continue;
    uint32_t code = reversed(next[len]++, len);
    TableEntry entry = meanings[s] | len;
    if (len <= primary_bits) {
      for (uint32_t i = code; i < primary_size; i += uint32_t(1) << len) {
        table[i] = entry;
      }
      continue;
    }
    TableEntry sub = table[code & primary_mask];
    uint32_t sub_size = uint32_t(1) << entry_extra_bits(sub);
    for (uint32_t i = code >> primary_bits; i < sub_size;
         i += uint32_t(1) << (len - primary_bits)) {
      table[entry_value(sub) + i] = entry;
    }
  }
  return CodeCheck::OK;
}

}  // namespace zelkon::zip::deflate64
