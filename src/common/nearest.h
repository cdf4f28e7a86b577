// The word a mistyped one most likely meant: a command, an option, a
// widget id or a manifest member.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelkon {

// Edits from `a` to `b`: a letter added, dropped or changed, or two
// neighbours swapped, each substring edited once.
size_t edit_distance(std::string_view a, std::string_view b);

// Of `candidates`, the nearest to `word` by edits, at most two edits away
// and fewer than `word` has letters; on a tie, the first. Nullopt when none
// is that near.
std::optional<std::string> nearest_word(std::string_view word,
                                        std::span<const std::string> candidates);

}  // namespace zelkon
