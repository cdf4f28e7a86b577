#include "common/lowercase.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace zelkon {

namespace {

// A decoded character, or -1 - byte for a byte that is not UTF-8.
using Char = int32_t;

constexpr Char CAPITAL_DOTTED_I = 0x0130;
constexpr Char CAPITAL_SIGMA = 0x03A3;
constexpr Char FINAL_SIGMA = 0x03C2;

struct Range {
  Char first;
  Char last;
};

// Characters whose Lowercase or Uppercase property does not follow from
// their general category (Unicode 15 Other_Lowercase and Other_Uppercase);
// utf8proc has no table for them.
constexpr Range OTHER_CASED[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},
    {0x02C0, 0x02C1},   {0x02E0, 0x02E4},   {0x0345, 0x0345},
    {0x037A, 0x037A},   {0x10FC, 0x10FC},   {0x1D2C, 0x1D6A},
    {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},   {0x2071, 0x2071},
    {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},
    {0x24B6, 0x24E9},   {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},
    {0xA770, 0xA770},   {0xA7F2, 0xA7F4},   {0xA7F8, 0xA7F9},
    {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},   {0x10780, 0x10780},
    {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA},
    {0x1E030, 0x1E06D}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
};

// Word_Break MidLetter, MidNumLet and Single_Quote: the apostrophes, colons
// and dots that do not end a word for case purposes.
constexpr Char WORD_INNER_PUNCTUATION[] = {
    0x0027, 0x002E, 0x003A, 0x00B7, 0x0387, 0x055F, 0x05F4, 0x2018, 0x2019,
    0x2024, 0x2027, 0xFE13, 0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A,
};

bool in_ranges(Char c) {
  auto it = std::upper_bound(std::begin(OTHER_CASED), std::end(OTHER_CASED), c,
                             [](Char v, const Range& r) { return v < r.first; });
  return it != std::begin(OTHER_CASED) && c <= std::prev(it)->last;
}

bool is_cased(Char c) {
  if (c < 0) return false;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      return in_ranges(c);
  }
}

bool is_case_ignorable(Char c) {
  if (c < 0) return false;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return std::find(std::begin(WORD_INNER_PUNCTUATION),
                       std::end(WORD_INNER_PUNCTUATION),
                       c) != std::end(WORD_INNER_PUNCTUATION);
  }
}

// Whether a cased letter comes first in [begin, end) once case-ignorable
// characters are skipped.
template <class It>
bool cased_first(It begin, It end) {
  for (; begin != end; ++begin) {
    if (is_cased(*begin)) return true;
    if (!is_case_ignorable(*begin)) return false;
  }
  return false;
}

// Unicode's Final_Sigma: after a cased letter, and not before one.
bool is_final_sigma(const std::vector<Char>& text, size_t at) {
  const auto sigma = text.begin() + static_cast<std::ptrdiff_t>(at);
  return cased_first(std::make_reverse_iterator(sigma), text.rend()) &&
         !cased_first(sigma + 1, text.end());
}

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> chars;
  chars.reserve(text.size());
  auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    utf8proc_int32_t c;
    const utf8proc_ssize_t n =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &c);
    if (n <= 0) {
      chars.push_back(-1 - static_cast<Char>(bytes[i]));
      ++i;
    } else {
      chars.push_back(c);
      i += static_cast<size_t>(n);
    }
  }
  return chars;
}

void append(std::string& out, Char c) {
  if (c < 0) {
    out += static_cast<char>(-1 - c);
    return;
  }
  utf8proc_uint8_t buffer[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(c, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

}  // namespace

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Most ids, names and queries are ASCII; they need no decoding.
  if (is_ascii(text)) {
    for (char b : text) out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : b;
    return out;
  }
  const std::vector<Char> chars = decode(text);
  for (size_t i = 0; i < chars.size(); ++i) {
    const Char c = chars[i];
    if (c == CAPITAL_DOTTED_I) {
      out += "i\xCC\x87";  // the one character whose lower case is two
    } else if (c == CAPITAL_SIGMA && is_final_sigma(chars, i)) {
      append(out, FINAL_SIGMA);
    } else {
      append(out, c < 0 ? c : utf8proc_tolower(c));
    }
  }
  return out;
}

}  // namespace zelkon
