#include "common/json_canonical.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/json_cursor.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

// As parse_json: deeper nesting is an error, which the parser must report.
constexpr int MAX_DEPTH = 128;
// Up to 18 digits every integer fits the parser's integer types and is
// printed back as it was; longer ones might become doubles.
constexpr size_t MAX_DIGITS = 18;

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;

// Whether any byte of `word` is below `n` (n <= 128).
constexpr uint64_t has_less(uint64_t word, uint64_t n) {
  return (word - ONES * n) & ~word & HIGHS;
}

constexpr uint64_t has_byte(uint64_t word, unsigned char c) {
  return has_less(word ^ (ONES * c), 1);
}

constexpr uint64_t SPACES = ONES * ' ';

uint64_t load_word(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  return word;
}

// Indentation is at most a few words: whole words, then the rest as one
// word under a mask where the text has eight bytes left to load.
[[gnu::always_inline]] inline bool all_spaces(const char* at, size_t width,
                                              size_t available) {
#ifdef __SSE2__
  // Up to eight levels, every line of a registry, in one compare.
  if (width <= 16 && available >= 16) {
    const unsigned spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(' '))));
    return (~spaces & ((1u << width) - 1)) == 0;
  }
#endif
  size_t i = 0;
  for (; i + 8 <= width; i += 8) {
    if (load_word(at + i) != SPACES) return false;
  }
  const size_t rest = width - i;
  if (rest == 0) return true;
  if (available - i >= 8) {
    const uint64_t mask = (uint64_t{1} << (8 * rest)) - 1;
    return ((load_word(at + i) ^ SPACES) & mask) == 0;
  }
  for (; i < width; ++i) {
    if (at[i] != ' ') return false;
  }
  return true;
}

// a < b in byte order, as std::string_view compares; eight bytes at a time
// and without a call, as every key is compared with the one before it.
bool bytes_less(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    const uint64_t x = load_word(a.data() + i), y = load_word(b.data() + i);
    if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
  }
  return a.size() < b.size();
}

// The position of the first quotation mark, backslash, control character
// or non-ASCII byte at or after `at`, or a position in the last seven bytes
// before none. Most of a registry is plain string bytes, and many at a time
// keeps a large one cheap.
[[gnu::always_inline]] inline size_t skip_plain(std::string_view text, size_t at) {
  static_assert(std::endian::native == std::endian::little);
#ifdef __SSE2__
  // Sixteen at a time where the processor has the instructions.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(' ');
  while (text.size() - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(text.data() + at));
    // Taken as signed, the bytes below a space are the control characters
    // and every byte that is not ASCII.
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
        _mm_cmplt_epi8(bytes, space));
    if (const int mask = _mm_movemask_epi8(special)) {
      return at + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)));
    }
    at += 16;
  }
#endif
  while (text.size() - at >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    // The lowest byte flagged is always a true one: a false flag can only
    // follow a true one, through the borrow of the subtraction.
    const uint64_t special =
        has_byte(word, '"') | has_byte(word, '\\') | has_less(word, 0x20) |
        (word & HIGHS);
    if (special) return at + static_cast<size_t>(std::countr_zero(special)) / 8;
    at += 8;
  }
  return at;
}

// Moves `length` bytes at `from` down to `to` in `bytes` of `size`. Sixteen
// at a time once the gap between the two is as wide and the loads stay
// inside: every store then lands below `from`, on bytes already read.
[[gnu::always_inline]] inline void move_down(char* bytes, size_t to, size_t from,
                                             size_t length, size_t size) {
#ifdef __SSE2__
  if (from - to >= 16 && size - from >= length + 15) {
    for (size_t i = 0; i < length; i += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + i)));
    }
    return;
  }
#endif
  std::memmove(bytes + to, bytes + from, length);
}

// A recogniser of exactly the printer's output: two spaces per level, one
// space after a colon, keys in strictly ascending byte order (so none
// repeats), integers only, and each string escaped as the printer escapes
// it, in valid UTF-8. Every method returns false where the text differs in
// any byte. With `kCompacts`, the text's own bytes are turned into the
// compact form as they are read; the check alone pays nothing for that.
template <bool kCompacts>
class Checker {
 public:
  // What the check gives besides its answer, each where asked for; not
  // when compacting, which moves the members.
  struct Outputs {
    // Every top-level member, as the text is read.
    std::vector<CanonicalMember>* members = nullptr;
    // The top-level member `wanted`, where there is one.
    std::string_view wanted;
    std::optional<CanonicalMember>* found = nullptr;
  };

  Checker(std::string_view text, Outputs outputs)
      : text_(text), outputs_(outputs) {}

  // The text's bytes, writable, to be compacted.
  explicit Checker(std::span<char> text)
      : text_(text.data(), text.size()), out_(text.data()) {}

  bool document() {
    // The final line feed stands guard: no token takes a line feed, and
    // line_start, which does, makes sure that a byte follows it. So the
    // position stays inside the text while a value is read, and no single
    // byte needs its own bounds check.
    if (text_.size() < 2 || text_.back() != '\n') return false;
    if (!value(0) || at_ + 1 != text_.size()) return false;
    leave_out(text_.size(), text_.size());
    return true;
  }

  // The length of the compact form and its line feed, after document().
  size_t compact_size() const { return written_; }

 private:
  // A string, the most common value, without a call.
  [[gnu::always_inline]] bool member_value(int depth) {
    if (text_[at_] == '"') return string(false);
    return value(depth);
  }

  bool value(int depth) {
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': return string(false);
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool object(int depth) {
    if (depth > MAX_DEPTH) return false;
    take('{');
    if (take('}')) return true;
    // Where the previous key is by the time the next one is read: it has
    // been moved down with its line when the text is being compacted.
    size_t previous_at = 0, previous_size = 0;
    bool first = true;
    do {
      const size_t line = at_ + 1;
      if (!line_start(depth)) return false;
      const size_t key_start = at_;
      if (!string(true)) return false;
      // Without its quotes: a quote sorts after a space or "!", so "a b"
      // would come before "a" with them.
      const std::string_view key(text_.data() + key_start + 1, at_ - key_start - 2);
      if (!first &&
          !bytes_less(std::string_view(text_.data() + previous_at, previous_size), key)) {
        return false;
      }
      previous_at = key_start + 1 - (kept_ - written_);
      previous_size = key.size();
      first = false;
      // A colon is never the last byte, so the space can be looked at.
      if (text_[at_] != ':' || text_[at_ + 1] != ' ') return false;
      leave_out(at_ + 1, at_ + 2);
      at_ += 2;
      const size_t value_start = at_;
      if (!member_value(depth)) return false;
      if (depth == 1) {
        const CanonicalMember member{line, key_start + 1, key.size(), value_start, at_};
        if (outputs_.members) outputs_.members->push_back(member);
        if (outputs_.found && key == outputs_.wanted) *outputs_.found = member;
      }
    } while (take(','));
    return line_start(depth - 1) && take('}');
  }

  bool array(int depth) {
    if (depth > MAX_DEPTH) return false;
    take('[');
    if (take(']')) return true;
    do {
      if (!line_start(depth) || !member_value(depth)) return false;
    } while (take(','));
    return line_start(depth - 1) && take(']');
  }

  // A line feed and the indentation of `depth`; the token after it checks
  // that no further space follows. Inline: a call per line was a quarter
  // of the time.
  [[gnu::always_inline]] bool line_start(int depth) {
    const size_t width = 2 * static_cast<size_t>(depth);
    leave_out(at_, at_ + 1 + width);
    if (!take('\n') || text_.size() - at_ <= width) return false;
    if (!all_spaces(text_.data() + at_, width, text_.size() - at_)) return false;
    at_ += width;
    return true;
  }

  // A key must hold no escape: its decoded bytes could order differently.
  [[gnu::always_inline]] bool string(bool is_key) {
    if (!take('"')) return false;
    // The final line feed, a control character, ends the loop at the
    // latest.
    for (;;) {
      at_ = skip_plain(text_, at_);
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t length = utf8_sequence_length(text_, at_);
        if (length == 0) return false;
        at_ += length;
      } else if (c != '\\') {
        ++at_;
      } else if (is_key || !escape()) {
        return false;
      }
    }
  }

  // Only the escapes the printer writes: the short ones it uses, and \u00xx
  // in lower case for the other control characters.
  bool escape() {
    if (at_ + 1 >= text_.size()) return false;
    const char c = text_[at_ + 1];
    if (std::strchr("\"\\bfnrt", c) != nullptr && c != '\0') {
      at_ += 2;
      return true;
    }
    if (c != 'u' || text_.size() - at_ < 6) return false;
    const std::string_view code = text_.substr(at_ + 2, 4);
    if (code[0] != '0' || code[1] != '0' || (code[2] != '0' && code[2] != '1')) {
      return false;
    }
    const char low = code[3];
    const bool digit = low >= '0' && low <= '9';
    if (!digit && !(low >= 'a' && low <= 'f')) return false;
    // \u0008 \u0009 \u000a \u000c \u000d have short forms.
    if (code[2] == '0' && std::strchr("89acd", low) != nullptr) return false;
    at_ += 6;
    return true;
  }

  // -?(0|[1-9][0-9]*), and not -0, which prints as 0.
  bool number() {
    const bool negative = take('-');
    if (take('0')) {
      if (negative) return false;
    } else {
      const size_t start = at_;
      if (at_ >= text_.size() || text_[at_] < '1' || text_[at_] > '9') {
        return false;
      }
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        ++at_;
      }
      if (at_ - start > MAX_DIGITS) return false;
    }
    // A fraction or an exponent is printed in the parser's own way.
    return at_ >= text_.size() || (text_[at_] != '.' && text_[at_] != 'e' &&
                                   text_[at_] != 'E');
  }

  bool word(std::string_view w) { return take_word(text_, at_, w); }
  bool take(char c) {
    if (text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // When compacting: the bytes read since the last call, up to `from`, go
  // down to the end of the compact form, and those in [from, to) are left
  // out. Called only where the text before `from` has been checked, and
  // with the checker's own position at or past `from`: the bytes not yet
  // read are never written.
  [[gnu::always_inline]] void leave_out(size_t from, size_t to) {
    if constexpr (kCompacts) {
      move_down(out_, written_, kept_, from - kept_, text_.size());
      written_ += from - kept_;
      kept_ = to;
    }
  }

  std::string_view text_;
  Outputs outputs_;
  char* out_ = nullptr;
  size_t at_ = 0;
  // Compaction: [0, written_) is the compact form so far, [kept_, at_) the
  // bytes read and still to be moved.
  size_t written_ = 0, kept_ = 0;
};

}  // namespace

bool is_canonical_pretty(std::string_view text) {
  return Checker<false>(text, {}).document();
}

bool is_canonical_pretty(std::string_view text,
                         std::vector<CanonicalMember>& members) {
  members.clear();
  // Room for as many members as the text could hold, each line at least
  // `  "": 0,` and its line feed: pages not reached are never touched, and
  // the index is not copied or faulted in again as it grows.
  members.reserve(text.size() / 9 + 1);
  Checker<false>::Outputs outputs;
  outputs.members = &members;
  if (Checker<false>(text, outputs).document()) return true;
  members.clear();
  return false;
}

bool is_canonical_pretty(std::string_view text, std::string_view key,
                         std::optional<CanonicalMember>& found) {
  found.reset();
  Checker<false>::Outputs outputs;
  outputs.wanted = key;
  outputs.found = &found;
  if (Checker<false>(text, outputs).document()) return true;
  found.reset();
  return false;
}

size_t member_position(std::string_view text,
                       const std::vector<CanonicalMember>& members,
                       std::string_view key) {
  auto it = std::lower_bound(
      members.begin(), members.end(), key,
      [text](const CanonicalMember& m, std::string_view k) {
        return text.substr(m.key, m.key_size) < k;
      });
  return static_cast<size_t>(it - members.begin());
}

std::optional<size_t> compact_if_canonical(std::span<char> text) {
  Checker<true> checker(text);
  if (!checker.document()) return std::nullopt;
  return checker.compact_size();
}

}  // namespace zelkon
