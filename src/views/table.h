// Text laid out for a person at a terminal: columns as wide as what they
// hold, no colour.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelkon::views {

// How many columns `text` takes on a terminal: one per character. Text
// shown here has been through printable(), so it holds no controls.
size_t display_width(std::string_view text);

// The rows, the first of them the heading, each cell padded to the widest
// of its column and two spaces apart; the last column is not padded, and
// no line ends in a space. REQUIRES: every row has as many cells.
std::string table(const std::vector<std::vector<std::string>>& rows);

// Label and value pairs, the values lined up after the widest label.
std::string fields(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace zelkon::views
