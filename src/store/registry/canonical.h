// Recognising text that is already in the pretty form, without building the
// document: the registry files are written in that form, and a large one is
// read far faster this way than through the parser.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelkon {

// Whether `text` is valid UTF-8 and exactly to_pretty_text(parse_json(text))
// followed by one line feed, the form write_json gives a registry file.
// False means only "cannot vouch": an exponent, a fraction, an escaped key,
// nesting past the limit, unsorted keys, any other spacing, a byte that is
// not UTF-8 or any syntax error. The caller then checks and parses the text
// in full, so the parser stays the one judge of errors and their messages.
bool is_canonical_pretty(std::string_view text);

// As is_canonical_pretty, and where that holds, `text` is turned in place
// into to_compact_text of its value and a line feed, whose length is
// returned: a large registry is listed in one pass and without a second
// copy of it. Where it does not hold, nothing is returned and `text` is
// left part compacted, so the caller must read it anew.
std::optional<size_t> compact_if_canonical(std::span<char> text);

// Where one member of the top-level object lies in canonical text: its line
// starts at `line`, its key (quotes excluded, never escaped) at `key` for
// `key_size` bytes, and its value spans [value, value_end).
struct CanonicalMember {
  size_t line, key, key_size, value, value_end;
};

// As is_canonical_pretty; when the text is canonical and its top level is
// an object, `members` gets that object's members in order.
bool is_canonical_pretty(std::string_view text,
                         std::vector<CanonicalMember>& members);

// As is_canonical_pretty; when the text is canonical, its top level is an
// object and it has the member `key`, `found` is where that member lies.
// Cheaper than the whole index where one member is looked up.
bool is_canonical_pretty(std::string_view text, std::string_view key,
                         std::optional<CanonicalMember>& found);

// The index in `members`, ascending by key as canonical text has them, of
// the member `key`, or of the first member whose key sorts after it.
size_t member_position(std::string_view text,
                       const std::vector<CanonicalMember>& members,
                       std::string_view key);

}  // namespace zelkon
