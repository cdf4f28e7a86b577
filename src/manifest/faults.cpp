/*
 * Collects manifest faults and turns them into one error, and words the hint for a missing member.
 * Faults keep the order in which they were added, which decides the one that heads the report. The
 * hint compares folded names, so case and separators don't hide a misspelling.
 */
#include "manifest/faults.h"

#include <algorithm>

#include "common/nearest.h"
#include "common/text.h"
#include "manifest/value_text.h"

namespace zelkon {

void ManifestFaults::add(std::string message, std::string cause) {
  faults_.push_back({std::move(message), std::move(cause)});
}

Status ManifestFaults::result() const {
  if (faults_.empty()) return {};
  std::string causes = faults_.front().cause;
  for (size_t i = 1; i < faults_.size(); ++i) {
    // Faults A and B with causes a and b give the message A over the lines "a", "also: B" and an
    // indented "b".
    causes += cat("\nalso: ", faults_[i].message, "\n      ", faults_[i].cause);
  }
  return fail(Error{std::move(causes), nullptr}.wrap(faults_.front().message));
}

namespace {

// Shortest name that may stand for a longer one ("desc" for "description").
constexpr size_t SHORTEST_PREFIX = 4;

// Lower case, without "_" and "-": how process_execution, Process-Execution
// and processExecution all read the same.
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '_' || c == '-') continue;
    // Only ASCII letters change; other bytes, such as those of UTF-8 sequences, pass through as
    // they are.
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

bool spelled_near(std::string_view found, std::string_view wanted) {
  const std::string a = folded(found), b = folded(wanted);
  if (a == b) return true;
  const auto& shorter = a.size() < b.size() ? a : b;
  const auto& longer = a.size() < b.size() ? b : a;
  if (shorter.size() >= SHORTEST_PREFIX && longer.starts_with(shorter)) return true;
  const std::string candidate[] = {b};
  return nearest_word(a, candidate).has_value();
}

}  // namespace

std::string missing_member(std::string_view path, std::string_view key, const Json& object,
                           std::span<const std::string_view> known) {
  std::string line = cat(path, " is missing");
  for (const auto& [name, value] : object.items()) {
    // A known name is a member in its own right, so it is never offered as a misspelling.
    if (std::ranges::find(known, name) != known.end() || !spelled_near(name, key)) {
      continue;
    }
    // "runtime.entry" gives the holder "runtime"; "id" has no dot and gives "the manifest".
    const std::string_view holder =
        path.find('.') == std::string_view::npos ? "the manifest"
                                                 : path.substr(0, path.rfind('.'));
    return cat(line, "; ", holder, " has ", quoted_text(name), ": did you mean \"", key, "\"?");
  }
  return line;
}

}  // namespace zelkon
