#include "store/registry/canonical.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>


#include "common/json.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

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

// The first quotation mark, backslash, control character or non-ASCII
// byte at or after `at`, or a position in the last seven bytes before `end`
// where there is none. Most of a registry is plain string bytes, and many
// at a time keeps a large one cheap: at 10,000 widgets, with one byte at a
// time `list` took 1.11 times as long and `enable` 1.24 times the writer
// floor (against 1.14); sixteen at a time with SSE2 gained nothing
// measurable (0.98 to 1.01 times this).
[[gnu::always_inline]] inline const char* skip_plain(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little);
  while (end - at >= 8) {
    // The lowest byte flagged is always a true one: a false flag can only
    // follow a true one, through the borrow of the subtraction.
    const uint64_t word = load_word(at);
    const uint64_t special =
        has_byte(word, '"') | has_byte(word, '\\') | has_less(word, 0x20) |
        (word & HIGHS);
    if (special) return at + std::countr_zero(special) / 8;
    at += 8;
  }
  return at;
}

// A recogniser of exactly the printer's output: two spaces per level, one
// space after a colon, keys in strictly ascending byte order (so none
// repeats), integers only, and each string escaped as the printer escapes
// it, in valid UTF-8. Each reader takes the position where its token must
// start and gives the position after it, or null where the text differs in
// any byte.
class Checker {
 public:
  explicit Checker(std::string_view text)
      : begin_(text.data()), end_(text.data() + text.size()) {}

  bool document() {
    // The final line feed stands guard: no token takes a line feed, and
    // line_start, which does, makes sure that a byte follows it. So every
    // position stays inside the text while a value is read, and no single
    // byte needs its own bounds check.
    if (end_ - begin_ < 2 || end_[-1] != '\n') return false;
    const char* const at = value(begin_, 0);
    return at != nullptr && at + 1 == end_;
  }

 private:
  // A string, the most common value, without a call.
  [[gnu::always_inline]] const char* member_value(const char* at, int depth) {
    if (*at == '"') return string(at, false);
    return value(at, depth);
  }

  const char* value(const char* at, int depth) {
    switch (*at) {
      case '{': return object(at, depth + 1);
      case '[': return array(at, depth + 1);
      case '"': return string(at, false);
      case 't': return word(at, "true");
      case 'f': return word(at, "false");
      case 'n': return word(at, "null");
      default: return number(at);
    }
  }

  const char* object(const char* at, int depth) {
    if (depth > JSON_MAX_DEPTH) return nullptr;
    ++at;  // the brace
    if (*at == '}') return at + 1;
    std::optional<std::string_view> previous;
    for (;;) {
      if (!(at = line_start(at, depth))) return nullptr;
      const char* const key_start = at;
      if (!(at = string(at, true))) return nullptr;
      // Without its quotes: a quote sorts after a space or "!", so "a b"
      // would come before "a" with them.
      const std::string_view key(key_start + 1, static_cast<size_t>(at - key_start - 2));
      if (previous && !bytes_less(*previous, key)) return nullptr;
      previous = key;
      // A colon is never the last byte, so the space can be looked at.
      if (at[0] != ':' || at[1] != ' ') return nullptr;
      at += 2;
      if (!(at = member_value(at, depth))) return nullptr;
      if (*at != ',') break;
      ++at;
    }
    if (!(at = line_start(at, depth - 1)) || *at != '}') return nullptr;
    return at + 1;
  }

  const char* array(const char* at, int depth) {
    if (depth > JSON_MAX_DEPTH) return nullptr;
    ++at;  // the bracket
    if (*at == ']') return at + 1;
    for (;;) {
      if (!(at = line_start(at, depth)) || !(at = member_value(at, depth))) {
        return nullptr;
      }
      if (*at != ',') break;
      ++at;
    }
    if (!(at = line_start(at, depth - 1)) || *at != ']') return nullptr;
    return at + 1;
  }

  // A line feed and the indentation of `depth`; the token after it checks
  // that no further space follows.
  [[gnu::always_inline]] const char* line_start(const char* at, int depth) {
    const size_t width = 2 * static_cast<size_t>(depth);
    if (*at != '\n' || static_cast<size_t>(end_ - at - 1) <= width) return nullptr;
    ++at;
    if (!all_spaces(at, width, static_cast<size_t>(end_ - at))) return nullptr;
    return at + width;
  }

  // A key must hold no escape: its decoded bytes could order differently.
  // The final line feed, a control character, ends the loop at the latest.
  [[gnu::always_inline]] const char* string(const char* at, bool is_key) {
    if (*at != '"') return nullptr;
    ++at;
    for (;;) {
      at = skip_plain(at, end_);
      const unsigned char c = static_cast<unsigned char>(*at);
      if (c == '"') return at + 1;
      if (c < 0x20) return nullptr;
      if (c >= 0x80) {
        const size_t length =
            utf8_sequence_length(std::string_view(at, static_cast<size_t>(end_ - at)), 0);
        if (length == 0) return nullptr;
        // The printer escapes the C1 controls, 0xC2 and 0x80 to 0x9F.
        if (c == 0xC2 && static_cast<unsigned char>(at[1]) < 0xA0) return nullptr;
        at += length;
      } else if (c != '\\') {
        ++at;
      } else if (is_key || !(at = escape(at))) {
        return nullptr;
      }
    }
  }

  // Only the escapes the printer writes: the short ones it uses, and \u00xx
  // in lower case for the other control characters, C0 and C1.
  const char* escape(const char* at) const {
    const char c = at[1];
    if (c != '\0' && std::strchr("\"\\bfnrt", c) != nullptr) return at + 2;
    if (c != 'u' || end_ - at < 6) return nullptr;
    if (at[2] != '0' || at[3] != '0' || at[4] == '\0' ||
        std::strchr("0189", at[4]) == nullptr) {
      return nullptr;
    }
    const char low = at[5];
    const bool digit = low >= '0' && low <= '9';
    if (!digit && !(low >= 'a' && low <= 'f')) return nullptr;
    // \u0008 \u0009 \u000a \u000c \u000d have short forms.
    if (at[4] == '0' && std::strchr("89acd", low) != nullptr) return nullptr;
    return at + 6;
  }

  // -?(0|[1-9][0-9]*), and not -0, which prints as 0.
  const char* number(const char* at) const {
    const bool negative = *at == '-';
    if (negative) ++at;
    if (*at == '0') {
      if (negative) return nullptr;
      ++at;
    } else {
      const char* const start = at;
      if (*at < '1' || *at > '9') return nullptr;
      while (*at >= '0' && *at <= '9') ++at;
      if (static_cast<size_t>(at - start) > MAX_DIGITS) return nullptr;
    }
    // A fraction or an exponent is printed in the parser's own way.
    if (*at == '.' || *at == 'e' || *at == 'E') return nullptr;
    return at;
  }

  const char* word(const char* at, std::string_view w) const {
    if (std::string_view(at, static_cast<size_t>(end_ - at)).substr(0, w.size()) != w) {
      return nullptr;
    }
    return at + w.size();
  }

  const char* const begin_;
  const char* const end_;
};

}  // namespace

bool is_canonical_pretty(std::string_view text) {
  return Checker(text).document();
}

namespace {

// What starts every line of a top-level member, and no other line: deeper
// lines are indented further, the object's own closing line is "}", and a
// string never holds a raw line feed.
constexpr std::string_view MEMBER_LINE = "\n  \"";

// The first member line that starts at or after `from` (> 0), if any.
size_t member_line_from(std::string_view text, size_t from) {
  const size_t at = text.find(MEMBER_LINE, from - 1);
  return at == std::string_view::npos ? at : at + 1;
}

std::string_view key_on(std::string_view text, size_t line) {
  const size_t key = line + 3;
  return text.substr(key, text.find('"', key) - key);
}

CanonicalMember member_on(std::string_view text, size_t line) {
  const size_t key = line + 3;
  const size_t key_size = key_on(text, line).size();
  const size_t value = key + key_size + 3;  // the quote, colon and space
  const size_t next = member_line_from(text, value);
  // Each member but the last is followed by ",\n", the last by "\n}\n".
  const size_t value_end = next == std::string_view::npos ? text.size() - 3 : next - 2;
  return {line, key, key_size, value, value_end};
}

}  // namespace

std::optional<CanonicalMember> member_from(std::string_view text, std::string_view key) {
  // "{}\n" has no member; any other object's first one is on line two.
  constexpr size_t FIRST = 2;
  if (text.size() <= FIRST + 3 || text[1] != '\n') return std::nullopt;
  if (key_on(text, FIRST) >= key) return member_on(text, FIRST);
  // `below` is a member line whose key sorts before `key`; `found` the
  // first known one whose key does not, or the closing line. Every member
  // line between the two starts before `probe_end`.
  const size_t closing = text.size() - 2;
  size_t below = FIRST, found = closing, probe_end = closing;
  while (probe_end - below > 1) {
    const size_t middle = below + (probe_end - below) / 2;
    const size_t line = member_line_from(text, middle);
    if (line >= found) {
      probe_end = middle;  // none in [middle, found)
    } else if (key_on(text, line) < key) {
      below = line;
    } else {
      found = probe_end = line;
    }
  }
  if (found == closing) return std::nullopt;
  return member_on(text, found);
}

std::optional<CanonicalMember> find_member(std::string_view text, std::string_view key) {
  std::optional<CanonicalMember> member = member_from(text, key);
  if (member && key_of(text, *member) != key) member.reset();
  return member;
}

size_t compact_canonical(std::span<char> text) {
  // The checked form makes this one pass over lines: every line feed and
  // every space outside a string is the layout's, and the only one not at
  // the start of a line follows a key's colon. A key holds no escape, so
  // the first quotation mark or backslash after a line's first quotation
  // mark tells a key, closed by '":', from a string value in an array.
  char* const begin = text.data();
  char* const end = begin + text.size();
  char* out = begin;
  const auto keep = [&out](const char* from, const char* to) {
    std::memmove(out, from, static_cast<size_t>(to - from));
    out += to - from;
  };
  for (char* line = begin; line < end;) {
    char* const line_end =
        static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    char* at = line;
    while (*at == ' ') ++at;
    if (*at == '"') {
      char* close = at + 1;
      while (*close != '"' && *close != '\\') ++close;
      if (close[0] == '"' && close[1] == ':') {
        keep(at, close + 2);
        at = close + 3;
      }
    }
    keep(at, line_end);
    line = line_end + 1;
  }
  *out++ = '\n';
  return static_cast<size_t>(out - begin);
}

}  // namespace zelkon
