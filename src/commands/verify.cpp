#include "commands/verify.h"

#include <set>
#include <utility>
#include <vector>

#include "commands/version_check.h"
#include "common/printable.h"
#include "common/text.h"
#include "store/lock.h"
#include "store/registry/not_installed.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"

namespace zelkon {

namespace {

struct Record {
  std::string id;
  std::string version;
  std::string sha256;
};

struct Finding {
  Record record;
  VersionCheck check;
};

// Appends the record of each version of `id` that its directory answers
// to: the last of the records sharing a version, the one that the install
// which made the directory appended. In the order of those records.
Status collect_records(const Json& entry, const std::string& id,
                       std::vector<Record>& out) {
  auto versions = versions_of(entry, id);
  if (!versions) return fail(versions.error());
  std::vector<Record> newest_first;
  std::set<std::string> seen;
  for (auto it = (*versions)->rbegin(); it != (*versions)->rend(); ++it) {
    auto version = version_of(*it, id);
    if (!version) return fail(version.error());
    auto sha256 = sha256_of(*it, id);
    if (!sha256) return fail(sha256.error());
    if (seen.insert(*version).second) {
      newest_first.push_back({id, std::move(*version), std::move(*sha256)});
    }
  }
  out.insert(out.end(), std::make_move_iterator(newest_first.rbegin()),
             std::make_move_iterator(newest_first.rend()));
  return {};
}

Result<std::vector<Record>> records_to_check(
    const Paths& paths, const Json& installations, const std::optional<std::string>& id) {
  if (auto shaped = check_top_level(installations, "installations.json");
      !shaped) {
    return fail(shaped.error());
  }
  std::vector<Record> records;
  if (id) {
    const Json* entry = find_entry(installations, *id);
    if (!entry) {
      return fail(not_installed(paths, *id, cat("widget is not installed: ", printable(*id)),
                                NamesId::YES));
    }
    if (auto c = collect_records(*entry, *id, records); !c) {
      return fail(c.error());
    }
    return records;
  }
  for (const auto& [key, entry] : installations.items()) {
    if (auto c = collect_records(entry, key, records); !c) return fail(c.error());
  }
  return records;
}

Result<Json> read_installations(const Paths& paths) {
  auto registry = Registry::read(paths.installations_path);
  if (!registry) return fail(registry.error());
  return std::move(*registry).document();
}

VersionCheck check(const Paths& paths, const Record& record) {
  return check_version(paths.plugins_dir, record.id, record.version,
                       record.sha256);
}

// The digest that `installations` records for the version of `record`
// now, or nothing when it records that version no more.
Result<std::optional<std::string>> recorded_now(const Json& installations,
                                                const Record& record) {
  std::vector<Record> now;
  if (const Json* entry = find_entry(installations, record.id)) {
    if (auto c = collect_records(*entry, record.id, now); !c) {
      return fail(c.error());
    }
  }
  for (const Record& r : now) {
    if (r.version == record.version) return std::optional(r.sha256);
  }
  return std::optional<std::string>();
}

Json report(size_t checked, Json problems) {
  return Json{{"checked", checked}, {"problems", std::move(problems)}};
}

Json problem_of(const Finding& finding) {
  Json problem{{"found", finding.check.found},
               {"id", finding.record.id},
               {"problem", finding.check.problem},
               {"recorded", finding.record.sha256},
               {"version", finding.record.version}};
  if (finding.check.entry) problem["entry"] = *finding.check.entry;
  if (finding.check.error) problem["error"] = *finding.check.error;
  return problem;
}

// The report, once every finding is checked again between writers: a
// remove takes the widget's files away before the registry stops naming
// them, and an install places a directory before the registry records it,
// so a reader that met one midway found a store that only looked damaged.
// Under the shared lock no writer runs, and what the registry records then
// and its directories hold is what is reported; a version no longer
// recorded was removed meanwhile and is left out. Only the findings are
// checked so, which keeps writers waiting for as little as the store's
// damage allows.
Result<Json> settle(const Paths& paths, std::vector<Finding> findings,
                    size_t checked) {
  Json problems = Json::array();
  if (findings.empty()) return report(checked, std::move(problems));
  // Another user's store lets him read but not lock it (its lock file is
  // its owner's alone): he gets the second look without the wait.
  auto lock = StoreLock::share(paths);
  auto installations = read_installations(paths);
  if (!installations) return fail(installations.error());
  for (Finding& finding : findings) {
    auto now = recorded_now(*installations, finding.record);
    if (!now) return fail(now.error());
    if (!*now) continue;
    ++checked;
    finding.record.sha256 = std::move(**now);
    finding.check = check(paths, finding.record);
    if (!finding.check.problem.empty()) problems.push_back(problem_of(finding));
  }
  return report(checked, std::move(problems));
}

}  // namespace

Result<Json> verify(const Paths& paths, const std::optional<std::string>& id) {
  auto installations = read_installations(paths);
  if (!installations) return fail(installations.error());
  auto records = records_to_check(paths, *installations, id);
  if (!records) return fail(records.error());
  size_t checked = 0;
  std::vector<Finding> findings;
  for (Record& record : *records) {
    VersionCheck outcome = check(paths, record);
    if (outcome.problem.empty()) {
      ++checked;
    } else {
      findings.push_back({std::move(record), std::move(outcome)});
    }
  }
  return settle(paths, std::move(findings), checked);
}

int verify_status(const Json& report) {
  const auto problems = report.find("problems");
  const bool clean = problems != report.end() && problems->empty();
  return clean ? 0 : PROBLEMS_FOUND_STATUS;
}

}  // namespace zelkon
