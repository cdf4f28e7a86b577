#include "commands/remove_version.h"

#include "commands/remove.h"
#include "common/text.h"
#include "store/registry/not_installed.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"
#include "store/widget_dir.h"

namespace zelkon {

namespace {

// The entry without the records of `version`, and with an "active" that
// named it cleared. How many records went, in `dropped`.
Result<Json> without_version(const Json& entry, const std::string& id,
                             const std::string& version, size_t& dropped) {
  auto versions = versions_of(entry, id);
  if (!versions) return fail(versions.error());
  Json kept = Json::array();
  for (const Json& record : **versions) {
    if (has_version(record, version)) {
      ++dropped;
    } else {
      kept.push_back(record);
    }
  }
  Json changed = entry;
  changed["versions"] = std::move(kept);
  const auto active = changed.find("active");
  if (active != changed.end() && *active == version) *active = nullptr;
  return changed;
}

// Refuses the version enabled now: the shell would be left pointing at
// nothing. The user chooses what it shows instead.
Status check_not_enabled(const Paths& paths, const std::string& id,
                         const std::string& version) {
  auto enabled = Registry::read(paths.enabled_path);
  if (!enabled) return fail(enabled.error());
  const std::optional<Json> enabled_version = enabled->member(id);
  if (!enabled_version || *enabled_version != version) return {};
  return fail(cat("cannot remove ", id, "@", version,
                  ": it is the enabled version; run `zelkon disable ", id,
                  "`, or enable another version, first"));
}

}  // namespace

Result<Json> remove_version(const Paths& paths, const std::string& id,
                            const std::string& version, Changes changes) {
  auto installations = Registry::read(paths.installations_path);
  if (!installations) return fail(installations.error());
  if (auto shaped = check_top_level(*installations, "installations.json");
      !shaped) {
    return fail(shaped.error());
  }
  const std::optional<Json> entry = installations->member(id);
  if (!entry) {
    return fail(not_installed(paths, id, cat("widget is not installed: ", id), NamesId::YES));
  }
  size_t dropped = 0;
  auto changed = without_version(*entry, id, version, dropped);
  if (!changed) return fail(changed.error());
  if (dropped == 0) return fail(cat("version is not installed: ", id, "@", version));
  if (auto e = check_not_enabled(paths, id, version); !e) return fail(e.error());
  const Json result{{"removed", id}, {"version", version}};

  // The last version takes its widget with it, as `remove ID` does.
  if ((*changed)["versions"].empty()) {
    auto removed = remove_widget(paths, id, changes);
    if (!removed) return fail(removed.error());
    return result;
  }
  if (auto set = installations->set(id, *changed); !set) return fail(set.error());
  if (changes == Changes::DRY_RUN) {
    if (auto t = installations->text(); !t) return fail(t.error());
    return result;
  }

  // As for a widget, with a trash that names the version: a run killed
  // before the registry stops recording it is undone by the next writer.
  if (auto taken = take_out_then_record(paths, version_directory(paths, id, version),
                                        {{"widget", id}, {"version", version}},
                                        *installations);
      !taken) {
    return fail(taken.error());
  }
  return result;
}

}  // namespace zelkon
