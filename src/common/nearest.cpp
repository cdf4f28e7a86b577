/*
 * Finds the candidate closest to a given word by counting edits between them. nearest_word first
 * drops candidates on length alone, then measures the rest with edit_distance, which compares
 * bytes, and keeps the best so far.
 */
#include "common/nearest.h"

#include <algorithm>
#include <vector>

namespace zelkon {

namespace {

constexpr size_t MOST_EDITS = 2;

}  // namespace

size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] holds the edits between the first i bytes of a and the first j of b.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // For "ab" and "ba" this takes d[0][0] + 1 = 1, where two changes would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::optional<std::string> nearest_word(std::string_view word,
                                        std::span<const std::string> candidates) {
  std::optional<std::string> best;
  size_t best_distance = MOST_EDITS + 1;
  for (const std::string& candidate : candidates) {
    // Too far apart in length to be near, and not worth a table their size.
    const size_t longer = std::max(word.size(), candidate.size());
    if (longer - std::min(word.size(), candidate.size()) > MOST_EDITS) continue;
    const size_t distance = edit_distance(word, candidate);
    // The second test keeps short words from matching anything: "ls" to "cd" is 2 edits, not below
    // its size of 2.
    if (distance < best_distance && distance < word.size()) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace zelkon
