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

namespace zelkon {

namespace {

// As parse_json: deeper nesting is an error, which the parser must report.
constexpr int MAX_DEPTH = 128;
// Up to 18 digits every integer fits the parser's integer types and is
// printed back as it was; longer ones might become doubles.
constexpr size_t MAX_DIGITS = 18;
constexpr auto SPACES = [] {
  std::array<char, 2 * MAX_DEPTH> spaces{};
  spaces.fill(' ');
  return spaces;
}();

constexpr uint64_t ONES = 0x0101010101010101ull;
constexpr uint64_t HIGHS = 0x8080808080808080ull;

// Whether any byte of `word` is below `n` (n <= 128).
constexpr uint64_t has_less(uint64_t word, uint64_t n) {
  return (word - ONES * n) & ~word & HIGHS;
}

constexpr uint64_t has_byte(uint64_t word, unsigned char c) {
  return has_less(word ^ (ONES * c), 1);
}

// The position of the first quotation mark, backslash or control character
// at or after `at`, or a position in the last seven bytes before none.
// Most of a registry is plain string bytes, and eight at a time keeps a
// large one cheap.
size_t skip_plain(std::string_view text, size_t at) {
  static_assert(std::endian::native == std::endian::little);
#ifdef __SSE2__
  // Sixteen at a time where the processor has the instructions.
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (text.size() - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i control =
        _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
    const __m128i special = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
        control);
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
        has_byte(word, '"') | has_byte(word, '\\') | has_less(word, 0x20);
    if (special) return at + static_cast<size_t>(std::countr_zero(special)) / 8;
    at += 8;
  }
  return at;
}

// A recogniser of exactly the printer's output: two spaces per level, one
// space after a colon, keys in strictly ascending byte order (so none
// repeats), integers only, and each string escaped as the printer escapes
// it. Every method returns false where the text differs in any byte.
class Checker {
 public:
  // `members` and `compact`, where given, receive the top-level members
  // and the compact form as the text is read.
  Checker(std::string_view text, std::vector<CanonicalMember>* members,
          std::string* compact)
      : text_(text), members_(members), compact_(compact) {}

  bool document() {
    return value(0) && at_ + 1 == text_.size() && text_[at_] == '\n';
  }

 private:
  bool value(int depth) {
    if (at_ >= text_.size()) return false;
    const size_t start = at_;
    bool scalar;
    switch (text_[at_]) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': scalar = string(false); break;
      case 't': scalar = word("true"); break;
      case 'f': scalar = word("false"); break;
      case 'n': scalar = word("null"); break;
      default: scalar = number();
    }
    if (scalar) emit(start);
    return scalar;
  }

  bool object(int depth) {
    if (depth > MAX_DEPTH) return false;
    keep('{');
    if (keep('}')) return true;
    std::string_view previous;
    bool first = true;
    do {
      const size_t line = at_ + 1;
      if (!line_start(depth)) return false;
      const size_t key_start = at_;
      if (!string(true)) return false;
      emit(key_start);
      const std::string_view key = text_.substr(key_start, at_ - key_start);
      // The quotes compare equal, so raw keys order as the keys do.
      if (!first && !(previous < key)) return false;
      previous = key;
      first = false;
      if (!keep(':') || !take(' ')) return false;
      const size_t value_start = at_;
      if (!value(depth)) return false;
      if (depth == 1 && members_) {
        members_->push_back(
            {line, key_start + 1, key.size() - 2, value_start, at_});
      }
    } while (keep(','));
    return line_start(depth - 1) && keep('}');
  }

  bool array(int depth) {
    if (depth > MAX_DEPTH) return false;
    keep('[');
    if (keep(']')) return true;
    do {
      if (!line_start(depth) || !value(depth)) return false;
    } while (keep(','));
    return line_start(depth - 1) && keep(']');
  }

  // A line feed and the indentation of `depth`; the token after it checks
  // that no further space follows.
  bool line_start(int depth) {
    const size_t width = 2 * static_cast<size_t>(depth);
    if (!take('\n') || text_.size() - at_ < width) return false;
    if (std::memcmp(text_.data() + at_, SPACES.data(), width) != 0) return false;
    at_ += width;
    return true;
  }

  // A key must hold no escape: its decoded bytes could order differently.
  bool string(bool is_key) {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      at_ = skip_plain(text_, at_);
      if (at_ >= text_.size()) break;
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c != '\\') {
        ++at_;
      } else if (is_key || !escape()) {
        return false;
      }
    }
    return false;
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
  bool take(char c) { return take_byte(text_, at_, c); }

  // Takes a byte that the compact form keeps.
  bool keep(char c) {
    if (!take(c)) return false;
    if (compact_) *compact_ += c;
    return true;
  }

  // Everything read since `start` belongs to the compact form.
  void emit(size_t start) {
    if (compact_) compact_->append(text_.data() + start, at_ - start);
  }

  std::string_view text_;
  std::vector<CanonicalMember>* members_;
  std::string* compact_;
  size_t at_ = 0;
};

}  // namespace

bool is_canonical_pretty(std::string_view text) {
  return Checker(text, nullptr, nullptr).document();
}

bool is_canonical_pretty(std::string_view text,
                         std::vector<CanonicalMember>& members) {
  members.clear();
  if (Checker(text, &members, nullptr).document()) return true;
  members.clear();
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

bool is_canonical_pretty(std::string_view text, std::string& compact) {
  compact.clear();
  compact.reserve(text.size());
  if (Checker(text, nullptr, &compact).document()) return true;
  compact.clear();
  return false;
}

}  // namespace zelkon
