/*
 * Lays out text in aligned columns, measured in characters rather than bytes. Both layouts make
 * two passes: the first finds the widths, the second appends the padded cells to one string and
 * trims each line before its newline.
 */
#include "views/table.h"

#include <algorithm>

namespace zelkon::views {

size_t display_width(std::string_view text) {
  // Continuation bytes of UTF-8 start no character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

namespace {

// `width` must be at least the cell's own, as the unsigned subtraction would otherwise wrap to a
// huge count.
void pad_to(std::string& out, std::string_view cell, size_t width) {
  out += cell;
  out.append(width - display_width(cell), ' ');
}

}  // namespace

std::string table(const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return "";
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      widths[i] = std::max(widths[i], display_width(row[i]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i + 1 < row.size(); ++i) {
      pad_to(out, row[i], widths[i] + 2);
    }
    // The trimming stops at the previous line's newline, so earlier rows stay intact.
    out += row.back();
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

std::string fields(const std::vector<std::pair<std::string, std::string>>& pairs) {
  size_t width = 0;
  for (const auto& [label, value] : pairs) {
    width = std::max(width, display_width(label) + 1);
  }
  std::string out;
  for (const auto& [label, value] : pairs) {
    // With "Last enabled" widest, width is 13 and "Author:" gets 7 spaces.
    pad_to(out, label + ":", width + 1);
    out += value;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
  }
  return out;
}

}  // namespace zelkon::views
