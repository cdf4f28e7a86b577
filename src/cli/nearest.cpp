#include "cli/nearest.h"

#include <vector>

#include "cli/help.h"
#include "common/nearest.h"

namespace zelkon::cli {

namespace {

constexpr size_t MOST_EDITS = 2;
constexpr size_t SHORTEST_PREFIX = 3;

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
