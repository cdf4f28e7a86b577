/*
 * Finds a subcommand's table row by name or command index.
 */
#include "cli/command_table.h"

namespace zelkon::cli {

const Subcommand* find_subcommand(std::string_view name) {
  for (const Subcommand& s : subcommands()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const Subcommand& subcommand_of(const Command& command) {
  // Unchecked, so rows must follow the order of Command's indices.
  return subcommands()[command.index()];
}

}  // namespace zelkon::cli
