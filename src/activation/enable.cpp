#include "activation/enable.h"

#include <sys/stat.h>

#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "store/registry/enabled.h"
#include "store/registry/not_installed.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"
#include "store/widget_dir.h"

namespace zelkon {

namespace {

// Without a requested version, the most recently installed one: the last
// record, whatever its version number says.
Result<std::string> choose_version(const Json& versions, const std::string& id,
                                   const std::optional<std::string>& requested) {
  if (requested) return *requested;
  return newest_version_of(versions, id);
}

bool is_installed(const Json& versions, const std::string& version) {
  for (const Json& record : versions) {
    if (has_version(record, version)) return true;
  }
  return false;
}

// A recorded version whose directory was deleted by hand would be enabled
// with nothing for the shell to load. A link there is not the version's
// files either: the store holds every version as a directory of its own.
Status check_files_present(const Paths& paths, const std::string& id,
                           const std::string& version) {
  const auto dir = version_directory(paths, id, version);
  if (dir) {
    auto st = fs::lstat(*dir);
    if (st && S_ISDIR(st->st_mode)) return {};
  }
  return fail(cat("the files of ", printable(id), "@", printable(version),
                  " are missing from the store",
                  dir ? cat(" (", printable(*dir), ")") : std::string(),
                  "; install that version again"));
}

}  // namespace

Result<Json> enable(const Paths& paths, const std::string& id,
                    const std::optional<std::string>& version,
                    Changes changes) {
  auto installations = Registry::read(paths.installations_path);
  if (!installations) return fail(installations.error());
  return enable_in(paths, *installations, id, version, changes);
}

Result<Json> enable_in(const Paths& paths, Registry& installations,
                       const std::string& id,
                       const std::optional<std::string>& version,
                       Changes changes) {
  std::optional<Json> entry = installations.member(id);
  if (!entry) {
    return fail(not_installed(paths, id, "widget is not installed", NamesId::NO));
  }
  auto versions = versions_of(*entry, id);
  if (!versions) return fail(versions.error());
  auto chosen = choose_version(**versions, id, version);
  if (!chosen) return fail(chosen.error());
  if (!is_installed(**versions, *chosen)) {
    return fail(cat("version is not installed: ", printable(id), "@", printable(*chosen)));
  }
  if (auto files = check_files_present(paths, id, *chosen); !files) {
    return fail(files.error());
  }

  Json previous = entry->contains("active") ? (*entry)["active"] : Json(nullptr);
  (*entry)["active"] = *chosen;
  if (auto set = installations.set(id, *entry); !set) return fail(set.error());
  Json result{{"id", id}, {"previous", std::move(previous)}, {"version", *chosen}};
  if (changes == Changes::DRY_RUN) {
    // Both files must read and print as the real run would need them to.
    if (auto t = installations.text(); !t) return fail(t.error());
    if (auto e = check_enabled(paths); !e) return fail(e.error());
    return result;
  }
  // installations.json is finished before enabled.json is read: a failure
  // on the second file leaves "active" changed and the enabled set as it
  // was, which a later enable or disable repairs.
  if (auto w = installations.write(paths.installations_path); !w) {
    return fail(w.error());
  }
  if (auto e = set_enabled(paths, id, *chosen); !e) return fail(e.error());
  return result;
}

}  // namespace zelkon
