// Recognising text that is already in the pretty form, without building the
// document: the registry files are written in that form, and a large one is
// read far faster this way than through the parser.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelkon {

// Whether `text` is valid UTF-8 and exactly to_pretty_text(parse_json(text))
// followed by one line feed, the form a registry file is written in.
// False means only "cannot vouch": an exponent, a fraction, an escaped key,
// nesting past the limit, unsorted keys, any other spacing, a byte that is
// not UTF-8 or any syntax error. The caller then checks and parses the text
// in full, so the parser stays the one judge of errors and their messages.
bool is_canonical_pretty(std::string_view text);

// Turns `text` in place into to_compact_text of its value and a line feed,
// and returns that length: a large registry is listed without a second
// copy of it. REQUIRES: is_canonical_pretty(text).
size_t compact_canonical(std::span<char> text);

// Where one member of the top-level object lies in canonical text: its line
// starts at `line`, its key (quotes excluded, never escaped) at `key` for
// `key_size` bytes, and its value spans [value, value_end).
struct CanonicalMember {
  size_t line, key, key_size, value, value_end;
};

// In text that is_canonical_pretty vouches for, whose top level is an
// object: the first member whose key is `key` or sorts after it, or nothing
// where there is none. The layout is the index: a line that starts with two
// spaces and a quotation mark is a top-level member's and nothing else, so
// a binary search over byte offsets finds the member in a few probes of a
// line or so each, and no index of a large registry is built or paged in.
std::optional<CanonicalMember> member_from(std::string_view text, std::string_view key);

// As member_from, but only the member `key` itself.
std::optional<CanonicalMember> find_member(std::string_view text, std::string_view key);

// The key of `member` in `text`.
inline std::string_view key_of(std::string_view text, const CanonicalMember& member) {
  return text.substr(member.key, member.key_size);
}

}  // namespace zelkon
