// The subcommand a mistyped word most likely meant.
#pragma once

#include <string_view>

#include "cli/subcommand.h"

namespace zelkon::cli {

// Of the rows of `table` and the parser's "help": the nearest to `word` by
// edits (a letter added, dropped, changed, or two neighbours swapped), at
// most two edits away and fewer than the word has letters, or the one whose
// name `word` begins with three letters or more; or the one that other
// tools' name for it stands for ("uninstall", "rm" and "delete" for remove,
// "ls" for list, "show" for info). Nullptr when nothing is that near.
const Subcommand* nearest_subcommand(CommandTable table, std::string_view word);

}  // namespace zelkon::cli
