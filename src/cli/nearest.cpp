/*
 * Resolves a mistyped word to a row in three passes, the first hit winning: another tool's name,
 * then a prefix, then spelling distance. The result points into the caller's table or at HELP_ROW,
 * so it must not outlive that table's rows.
 */
#include "cli/nearest.h"

#include <string>
#include <utility>
#include <vector>

#include "cli/help.h"
#include "common/nearest.h"

namespace zelkon::cli {

namespace {

constexpr size_t SHORTEST_PREFIX = 3;

// What other tools call these commands: no spelling is near, so each is
// named here.
constexpr std::pair<std::string_view, std::string_view> OTHER_TOOLS_NAMES[] = {
    {"uninstall", "remove"}, {"rm", "remove"}, {"delete", "remove"},
    {"ls", "list"},          {"show", "info"},
};

}  // namespace

const Subcommand* nearest_subcommand(CommandTable table, std::string_view word) {
  std::vector<const Subcommand*> rows;
  for (const Subcommand& s : table) rows.push_back(&s);
  rows.push_back(&HELP_ROW);
  for (const auto& [other, ours] : OTHER_TOOLS_NAMES) {
    if (word != other) continue;
    for (const Subcommand* s : rows) {
      if (s->name == ours) return s;
    }
  }
  std::vector<std::string> names;
  for (const Subcommand* s : rows) {
    // Rows go in table order with help last, so a prefix several names share gives the earliest;
    // "he" is too short and is left to nearest_word.
    if (word.size() >= SHORTEST_PREFIX && s->name.starts_with(word)) return s;
    names.emplace_back(s->name);
  }
  const auto nearest = nearest_word(word, names);
  for (const Subcommand* s : rows) {
    if (nearest && s->name == *nearest) return s;
  }
  return nullptr;
}

}  // namespace zelkon::cli
