#include "cli/nearest.h"

#include <algorithm>
#include <vector>

#include "cli/help.h"

namespace zelkon::cli {

namespace {

constexpr size_t MOST_EDITS = 2;
constexpr size_t SHORTEST_PREFIX = 3;

// Edits from `a` to `b`: insertions, deletions, substitutions and swaps of
// neighbours, each substring edited once (optimal string alignment).
size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

const Subcommand* nearest_subcommand(CommandTable table, std::string_view word) {
  std::vector<const Subcommand*> rows;
  for (const Subcommand& s : table) rows.push_back(&s);
  rows.push_back(&HELP_ROW);
  const Subcommand* best = nullptr;
  size_t best_distance = MOST_EDITS + 1;
  for (const Subcommand* s : rows) {
    if (word.size() >= SHORTEST_PREFIX && s->name.starts_with(word)) return s;
    // Too long to be near, and not worth a table its size.
    if (word.size() > s->name.size() + MOST_EDITS) continue;
    const size_t distance = edit_distance(word, s->name);
    if (distance < best_distance && distance < word.size()) {
      best = s;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace zelkon::cli
