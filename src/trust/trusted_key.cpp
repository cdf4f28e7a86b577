#include "trust/trusted_key.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ranges>

#include "common/printable.h"
#include "common/text.h"
#include "trust/minisign_text.h"

namespace zelkon {

namespace {

constexpr size_t KEY_LINE_BYTES = 2 + 8 + 32;  // algorithm, key id, key

// The words are views into `line`; a run of spaces and tabs counts as one gap.
std::vector<std::string_view> setting_words(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return out;
    line.remove_prefix(start);
    const size_t end = line.find_first_of(" \t");
    out.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return out;
    line.remove_prefix(end);
  }
}

// "YYYY-MM-DD" as the moment that day begins in UTC.
std::optional<time_t> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = 0;
  unsigned month = 0, day = 0;
  const auto number = [&](size_t at, size_t length, auto& value) {
    const char* first = text.data() + at;
    // The number must fill its field to the end, so "2026-1x-01" is refused although from_chars
    // reads a 1 from it.
    const auto [end, error] = std::from_chars(first, first + length, value);
    return error == std::errc() && end == first + length;
  };
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day)) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // Refuses days the calendar lacks, such as 2026-02-30.
  if (!date.ok()) return std::nullopt;
  // Counted in days: the system clock's nanoseconds overflow in 2262.
  constexpr time_t SECONDS_A_DAY = 86400;
  // 2026-01-01 is day 20454, so the result is 20454 * 86400 = 1767225600.
  return std::chrono::sys_days(date).time_since_epoch().count() * SECONDS_A_DAY;
}

// The public key of line 2.
Status read_key_line(std::string_view line, TrustedKey& key) {
  std::array<uint8_t, KEY_LINE_BYTES> bytes;
  if (!decode_base64(line, bytes)) {
    return fail(cat("line 2 is not the base64 of a minisign public key (", KEY_LINE_BYTES,
                    " bytes)"));
  }
  if (bytes[0] != 'E' || bytes[1] != 'd') {
    return fail("line 2 is not an Ed25519 key: its algorithm is not \"Ed\"");
  }
  std::copy_n(bytes.begin() + 2, 8, key.id.begin());
  std::copy_n(bytes.begin() + 10, 32, key.public_key.begin());
  return {};
}

// One line after the key; `number` counts from 1.
Status read_setting(std::string_view line, size_t number, TrustedKey& key) {
  const std::vector<std::string_view> w = setting_words(line);
  if (w.empty() || w[0].starts_with('#')) return {};
  const std::string where = cat("line ", number, ": ");
  if (w[0] == "ids") {
    // An empty `ids` list admits every id, so a bare "ids" must fail: accepting it would leave the
    // key without a limit.
    if (w.size() == 1) return fail(cat(where, "\"ids\" names no id"));
    for (std::string_view id : w | std::views::drop(1)) {
      if (id.find('*') != std::string_view::npos) {
        return fail(cat(where, "\"", printable(id),
                        "\" is not an id: write a prefix with a final dot, as org.example."));
      }
      // Several "ids" lines add up.
      key.ids.emplace_back(id);
    }
    return {};
  }
  if (w[0] == "valid-before") {
    if (key.valid_before) return fail(cat(where, "a second \"valid-before\""));
    const auto day = w.size() == 2 ? parse_day(w[1]) : std::nullopt;
    if (!day) return fail(cat(where, "\"valid-before\" takes one date, YYYY-MM-DD"));
    key.valid_before = std::string(w[1]);
    key.expires = *day;
    return {};
  }
  return fail(cat(where, "\"", printable(line),
                  "\" is not \"ids ID...\", \"valid-before YYYY-MM-DD\", a blank line or "
                  "a # comment"));
}

}  // namespace

Result<TrustedKey> parse_key_file(std::string_view text, const std::string& name,
                                  const std::string& file) {
  TrustedKey key;
  key.name = name;
  key.file = file;
  const std::vector<std::string_view> lines = text_lines(text);
  Status read;
  if (lines.empty() || !lines[0].starts_with(UNTRUSTED_PREFIX)) {
    read = fail(cat("line 1 does not start with \"", UNTRUSTED_PREFIX,
                    "\", as a minisign public key does"));
  } else if (lines.size() < 2) {
    read = fail("line 2, the key itself, is missing");
  } else {
    read = read_key_line(lines[1], key);
  }
  for (size_t i = 2; read && i < lines.size(); ++i) read = read_setting(lines[i], i + 1, key);
  if (!read) return fail(read.error().wrap(cat("cannot read the trusted key ", printable(file))));
  return key;
}

bool key_allows(const TrustedKey& key, std::string_view id) {
  if (key.ids.empty()) return true;
  return std::any_of(key.ids.begin(), key.ids.end(), [&](const std::string& word) {
    // "org.example." admits "org.example.clock" but not "org.example"; "org.example" admits itself
    // but not "org.example.clock".
    return word.ends_with('.') ? id.starts_with(word) : id == word;
  });
}

bool key_expired(const TrustedKey& key, time_t now) {
  // `expires` counts only once a date is set: its default of 0 would otherwise refuse the key at
  // every moment from 1970 on.
  return key.valid_before && now >= key.expires;
}

}  // namespace zelkon
