// Checking installed versions against the digests recorded for them.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

// The exit status of a verify that ran to its end and found a problem. Its
// report is printed as any result is, and scripts tell it apart from a
// failure to run (1) and a usage error (2).
inline constexpr int PROBLEMS_FOUND_STATUS = 3;

// Computes the content digest of every version recorded in
// installations.json (of `id` alone, when given), exactly as install does,
// and compares it with the record's "sha256". Where records repeat a
// version, its directory is checked against the last of them, which the
// install that made it appended. The report:
//   {"checked": versions checked,
//    "problems": [{"found", "id", "problem", "recorded", "version"}, ...]}
// with "entry" or "error" added where the problem has one (see
// VersionCheck). Changes nothing, and reads without a lock; only the
// versions found wanting are checked again under the store's shared lock,
// between writers, so that a remove or install met midway is never
// reported as damage: a version no longer recorded then was removed
// meanwhile and is left out. Fails on an `id` that is not recorded
// ("widget is not installed: {}") and on a registry that cannot be read or
// lacks the shape install writes.
Result<Json> verify(const Paths& paths, const std::optional<std::string>& id);

// 0 for a report without problems, else PROBLEMS_FOUND_STATUS.
int verify_status(const Json& report);

}  // namespace zelkon
