// Deflate64 is Deflate (RFC 1951) with three changes: a 64 KiB window,
// length code 285 meaning 3 plus 16 extra bits (not 258), and distance codes
// 30 and 31 (14 extra bits each) that reach up to 65536 bytes back.
#include "zip/deflate64/decoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "zip/deflate64/bits.h"
#include "zip/deflate64/huffman.h"
#include "zip/deflate64/window.h"

namespace zelkon::zip::deflate64 {

namespace {

constexpr size_t LIT_LEN_SYMBOLS = 288;  // 286 and 287 only fill the fixed code
constexpr size_t MAX_LIT_LEN_CODES = 286;
constexpr size_t DISTANCE_SYMBOLS = 32;
constexpr size_t CODE_LENGTH_SYMBOLS = 19;
constexpr uint32_t END_OF_BLOCK = 256;

constexpr uint16_t LENGTH_BASE[29] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint8_t LENGTH_EXTRA_BITS[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                          1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                          4, 4, 4, 4, 5, 5, 5, 5, 16};
constexpr uint16_t DISTANCE_BASE[DISTANCE_SYMBOLS] = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t DISTANCE_EXTRA_BITS[DISTANCE_SYMBOLS] = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block sends the code-length code's lengths.
constexpr uint8_t CODE_LENGTH_ORDER[CODE_LENGTH_SYMBOLS] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr auto LIT_LEN_MEANINGS = [] {
  std::array<TableEntry, LIT_LEN_SYMBOLS> m{};
  for (uint32_t s = 0; s < 256; ++s) m[s] = make_entry(EntryKind::LITERAL, s);
  m[END_OF_BLOCK] = make_entry(EntryKind::END_OF_BLOCK, 0);
  for (uint32_t i = 0; i < 29; ++i) {
    m[257 + i] =
        make_entry(EntryKind::BASE, LENGTH_BASE[i], LENGTH_EXTRA_BITS[i]);
  }
  m[286] = m[287] = make_entry(EntryKind::INVALID, 0);
  return m;
}();

constexpr auto DISTANCE_MEANINGS = [] {
  std::array<TableEntry, DISTANCE_SYMBOLS> m{};
  for (uint32_t i = 0; i < DISTANCE_SYMBOLS; ++i) {
    m[i] =
        make_entry(EntryKind::BASE, DISTANCE_BASE[i], DISTANCE_EXTRA_BITS[i]);
  }
  return m;
}();

constexpr auto CODE_LENGTH_MEANINGS = [] {
  std::array<TableEntry, CODE_LENGTH_SYMBOLS> m{};
  for (uint32_t s = 0; s < CODE_LENGTH_SYMBOLS; ++s) {
    m[s] = make_entry(EntryKind::BASE, s);
  }
  return m;
}();

constexpr auto FIXED_LIT_LEN_LENGTHS = [] {
  std::array<uint8_t, LIT_LEN_SYMBOLS> l{};
  for (size_t s = 0; s < LIT_LEN_SYMBOLS; ++s) {
    l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  }
  return l;
}();

constexpr auto FIXED_DISTANCE_LENGTHS = [] {
  std::array<uint8_t, DISTANCE_SYMBOLS> l{};
  l.fill(5);
  return l;
}();

// Table capacities: a subtable indexed by k bits holds a complete subtree
// with at least k + 1 codes, so with 15-bit codes the subtables of n
// symbols take at most n / (16 - P) * 2^(15 - P) entries past the 2^P of the
// primary part.
using LitLenTable = HuffmanTable<10, 1024 + 288 / 6 * 32>;
using DistanceTable = HuffmanTable<8, 256 + 32 / 8 * 128>;
using CodeLengthTable = HuffmanTable<7, 128>;

class Deflate64Decoder final : public ByteStream {
 public:
  explicit Deflate64Decoder(ByteStream& input)
      : input_(input), window_storage_(new uint8_t[Window::STORAGE]()) {
    window_.data = window_storage_.get();
  }

  Result<size_t> read(std::span<uint8_t> out) override;

 private:
  enum class State { BLOCK_START, STORED, CODED, END };

  Result<uint32_t> decode(uint32_t limit);
  Status start_block();
  Status start_stored_block();
  Status read_dynamic_codes();
  Status read_code_lengths(const CodeLengthTable& table,
                           std::span<uint8_t> lengths);
  void use_fixed_codes();
  Status copy_stored(uint32_t& room);
  Status decode_coded(uint32_t& room);
  void end_block() { state_ = last_block_ ? State::END : State::BLOCK_START; }
  // At least 56 bits in bits_.
  Status need_bits();

  InputBuffer input_;
  BitReader bits_;
  std::unique_ptr<uint8_t[]> window_storage_;
  Window window_;
  LitLenTable litlen_;
  DistanceTable distance_;
  State state_ = State::BLOCK_START;
  bool last_block_ = false;
  bool fixed_codes_loaded_ = false;
  uint32_t stored_left_ = 0;
  // The rest of a match that the reader's buffer had no room for.
  uint32_t match_left_ = 0;
  uint32_t match_distance_ = 0;
  uint64_t produced_ = 0;  // no match reaches back further
  std::optional<Error> error_;
};

Result<size_t> Deflate64Decoder::read(std::span<uint8_t> out) {
  if (error_) return fail(*error_);
  size_t done = 0;
  while (done < out.size() && state_ != State::END) {
    // The window holds decoded bytes until they are copied out, so no more
    // than its history may be decoded at a time.
    uint32_t limit =
        uint32_t(std::min<size_t>(out.size() - done, Window::HISTORY));
    Result<uint32_t> got = decode(limit);
    if (!got) {
      error_ = got.error();
      return fail(*error_);
    }
    window_.copy_recent(out.data() + done, *got);
    done += *got;
  }
  return done;
}

// The error for a code whose lengths build_table() refused, if any.
Status code_status(CodeCheck check, const char* over_subscribed,
                   const char* incomplete) {
  switch (check) {
    case CodeCheck::OK:
      return {};
    case CodeCheck::OVER_SUBSCRIBED:
      return invalid_deflate64(over_subscribed);
    case CodeCheck::INCOMPLETE:
      return invalid_deflate64(incomplete);
  }
  return {};
}

// Bits taken from the zero padding past the input's end mean the stream was
// cut short: that, not whatever the padding decoded to, is the fault.
std::unexpected<Error> cut_short() {
  return deflate64_end_too_early();
}

// Decodes up to `limit` bytes into the window and says how many.
Result<uint32_t> Deflate64Decoder::decode(uint32_t limit) {
  uint32_t room = limit;
  while (room > 0 && state_ != State::END) {
    Status step = state_ == State::BLOCK_START ? start_block()
                  : state_ == State::STORED   ? copy_stored(room)
                                               : decode_coded(room);
    if (!step) return input_.overran(bits_) ? cut_short() : fail(step.error());
  }
  // What bits past the end decoded to must not reach the reader.
  if (input_.overran(bits_)) return cut_short();
  return limit - room;
}

Status Deflate64Decoder::need_bits() {
  if (!bits_.has_step_bytes()) {
    if (Status filled = input_.fill(bits_); !filled) return filled;
  }
  bits_.refill();
  return {};
}

Status Deflate64Decoder::start_block() {
  if (Status s = need_bits(); !s) return s;
  last_block_ = bits_.take(1);
  switch (bits_.take(2)) {
    case 0:
      return start_stored_block();
    case 1:
      use_fixed_codes();
      break;
    case 2:
      if (Status s = read_dynamic_codes(); !s) return s;
      break;
    default:
      return invalid_deflate64("invalid block type");
  }
  state_ = State::CODED;
  return {};
}

Status Deflate64Decoder::start_stored_block() {
  bits_.align_to_byte();
  if (Status s = need_bits(); !s) return s;
  uint32_t length = bits_.take(16);
  uint32_t complement = bits_.take(16);
  if (length != (~complement & 0xFFFF)) {
    return invalid_deflate64(
        "stored block length does not match its complement");
  }
  stored_left_ = length;
  state_ = State::STORED;
  if (length == 0) end_block();
  return {};
}

// Stored bytes come first from the bit buffer, which holds whole bytes
// after the block header, then straight from the input.
Status Deflate64Decoder::copy_stored(uint32_t& room) {
  while (stored_left_ > 0 && room > 0) {
    uint32_t n = 1;
    if (bits_.count >= 8) {
      window_.put(uint8_t(bits_.take(8)));
    } else {
      // The header left whole bytes, so the buffer is empty now, and the
      // stale bits above it are input about to be copied directly.
      bits_.bits = 0;
      const uint8_t* end = input_.data_end(bits_);
      if (bits_.next == end) {
        if (Status filled = input_.fill(bits_); !filled) return filled;
        continue;
      }
      n = std::min({stored_left_, room, uint32_t(end - bits_.next)});
      window_.append(bits_.next, n);
      bits_.next += n;
    }
    stored_left_ -= n;
    room -= n;
    produced_ += n;
  }
  if (stored_left_ == 0) end_block();
  return {};
}

void Deflate64Decoder::use_fixed_codes() {
  // Tiny fixed blocks in a row would otherwise rebuild the tables each time.
  if (fixed_codes_loaded_) return;
  litlen_.build(FIXED_LIT_LEN_LENGTHS, LIT_LEN_MEANINGS, Sparse::ALLOWED);
  distance_.build(FIXED_DISTANCE_LENGTHS, DISTANCE_MEANINGS, Sparse::ALLOWED);
  fixed_codes_loaded_ = true;
}

Status Deflate64Decoder::read_dynamic_codes() {
  fixed_codes_loaded_ = false;
  if (Status s = need_bits(); !s) return s;
  uint32_t litlen_count = bits_.take(5) + 257;
  uint32_t distance_count = bits_.take(5) + 1;
  uint32_t code_length_count = bits_.take(4) + 4;
  if (litlen_count > MAX_LIT_LEN_CODES) {
    return invalid_deflate64("too many literal/length codes");
  }

  std::array<uint8_t, CODE_LENGTH_SYMBOLS> code_length_lengths{};
  for (uint32_t i = 0; i < code_length_count; ++i) {
    if (Status s = need_bits(); !s) return s;
    code_length_lengths[CODE_LENGTH_ORDER[i]] = uint8_t(bits_.take(3));
  }
  CodeLengthTable code_lengths;
  if (Status s = code_status(
          code_lengths.build(code_length_lengths, CODE_LENGTH_MEANINGS,
                             Sparse::REFUSED),
          "over-subscribed code-length code", "incomplete code-length code");
      !s) {
    return s;
  }

  std::array<uint8_t, MAX_LIT_LEN_CODES + DISTANCE_SYMBOLS> lengths{};
  std::span<uint8_t> all(lengths.data(), litlen_count + distance_count);
  if (Status s = read_code_lengths(code_lengths, all); !s) return s;
  if (lengths[END_OF_BLOCK] == 0) {
    return invalid_deflate64("missing end-of-block code");
  }
  if (Status s = code_status(litlen_.build(all.first(litlen_count),
                                           LIT_LEN_MEANINGS, Sparse::ALLOWED),
                             "over-subscribed literal/length code",
                             "incomplete literal/length code");
      !s) {
    return s;
  }
  return code_status(distance_.build(all.subspan(litlen_count),
                                     DISTANCE_MEANINGS, Sparse::ALLOWED),
                     "over-subscribed distance code",
                     "incomplete distance code");
}

// The literal/length and distance code lengths form one sequence, and a run
// may cross from one to the other.
Status Deflate64Decoder::read_code_lengths(const CodeLengthTable& table,
                                           std::span<uint8_t> lengths) {
  size_t i = 0;
  while (i < lengths.size()) {
    if (Status s = need_bits(); !s) return s;
    TableEntry e = table.lookup(bits_.bits);
    bits_.drop(entry_length(e));
    uint32_t symbol = entry_value(e);
    if (symbol < 16) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    uint8_t value = 0;
    uint32_t run;
    if (symbol == 16) {
      if (i == 0) {
        return invalid_deflate64("code length repeat with no previous length");
      }
      value = lengths[i - 1];
      run = 3 + bits_.take(2);
    } else if (symbol == 17) {
      run = 3 + bits_.take(3);
    } else {
      run = 11 + bits_.take(7);
    }
    if (run > lengths.size() - i) {
      return invalid_deflate64("code lengths run past the last code");
    }
    std::fill_n(lengths.begin() + i, run, value);
    i += run;
  }
  return {};
}

// The hot loop. It works on copies of the bit reader and the window so that
// the compiler can keep them in registers: a byte written to the window
// could otherwise alias any member and force reloads.
Status Deflate64Decoder::decode_coded(uint32_t& room) {
  uint32_t left = room;
  if (match_left_ > 0) {
    uint32_t n = std::min(match_left_, left);
    window_.copy_match(match_distance_, n);
    match_left_ -= n;
    left -= n;
  }
  const uint64_t produced_when_full = produced_ + room;
  BitReader in = bits_;
  Window out = window_;
  Status result;
  while (left > 0) {
    if (!in.has_step_bytes()) {
      bits_ = in;
      result = input_.fill(bits_);
      in = bits_;
      if (!result) break;
    }
    in.refill();
    TableEntry e = litlen_.lookup(in.bits);
    in.drop(entry_length(e));
    if (entry_kind(e) == EntryKind::LITERAL) {
      out.put(uint8_t(entry_value(e)));
      --left;
      continue;
    }
    if (entry_kind(e) != EntryKind::BASE) {
      if (entry_kind(e) == EntryKind::END_OF_BLOCK) {
        end_block();
      } else {
        result = invalid_deflate64("invalid literal/length code");
      }
      break;
    }
    uint32_t length = entry_value(e) + in.take(entry_extra_bits(e));
    in.refill();
    TableEntry d = distance_.lookup(in.bits);
    in.drop(entry_length(d));
    if (entry_kind(d) != EntryKind::BASE) {
      result = invalid_deflate64("invalid distance code");
      break;
    }
    uint32_t distance = entry_value(d) + in.take(entry_extra_bits(d));
    if (distance > produced_when_full - left) {
      result = invalid_deflate64("distance too far back");
      break;
    }
    uint32_t n = std::min(length, left);
    out.copy_match(distance, n);
    left -= n;
    if (n < length) {
      match_left_ = length - n;
      match_distance_ = distance;
    }
  }
  bits_ = in;
  window_ = out;
  produced_ += room - left;
  room = left;
  return result;
}

}  // namespace

std::unique_ptr<ByteStream> make_decoder(ByteStream& input) {
  return std::make_unique<Deflate64Decoder>(input);
}

}  // namespace zelkon::zip::deflate64
