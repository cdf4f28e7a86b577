#include "commands/remove.h"

#include "common/printable.h"
#include "common/fs.h"
#include "common/text.h"
#include "store/registry/enabled.h"
#include "store/registry/not_installed.h"
#include "store/registry/registry.h"
#include "store/registry/shape.h"
#include "store/trash.h"
#include "store/widget_dir.h"

namespace zelkon {

Status take_out_then_record(const Paths& paths, const std::optional<std::string>& dir,
                            const Json& note, const Registry& installations) {
  // The files leave the store in one rename, so a run killed meanwhile
  // never leaves half a widget in view; the deletion itself comes last,
  // when the trash ends, and never follows a link, so nothing outside the
  // store goes. A directory that is already missing is no reason to stop;
  // one that no rename moves stops the remove before anything changed. The
  // trash names what it holds and the registry file read: killed before
  // the registry write, the remove is undone by the next writer, with this
  // trash and no other.
  std::optional<Trash> trash;
  if (dir) {
    Json marked = note;
    if (auto registry = registry_identity(paths)) marked["registry"] = *registry;
    auto taken = Trash::take(paths, *dir, marked);
    if (!taken) return fail(taken.error());
    trash.emplace(std::move(*taken));
    // The departure is on disk before the registry stops naming it, or a
    // power cut could bring back files that nothing lists. A flush that
    // fails is a durability worry, not a failed remove.
    (void)fs::sync_directory(fs::parent_of(*dir));
  }
  if (auto w = installations.write(paths.installations_path); !w) {
    // The registry still names them, so the files go back and the store is
    // as it was. A rename back within one directory fails only when the
    // file system itself does; the files then go with the trash.
    if (trash) (void)trash->put_back();
    return fail(w.error());
  }
  return {};
}

Result<Json> remove_widget(const Paths& paths, const std::string& id,
                           Changes changes) {
  auto installations = Registry::read(paths.installations_path);
  if (!installations) return fail(installations.error());
  if (auto shaped = check_top_level(*installations, "installations.json");
      !shaped) {
    return fail(shaped.error());
  }
  if (!installations->erase(id)) {
    return fail(not_installed(paths, id, cat("widget is not installed: ", printable(id)), NamesId::YES));
  }
  // Both registry files are read and checked before anything changes: one
  // that cannot be read would stop the remove halfway, with the files gone.
  auto enabled = read_enabled(paths);
  if (!enabled) return fail(enabled.error());
  if (changes == Changes::DRY_RUN) {
    if (auto t = installations->text(); !t) return fail(t.error());
    return Json{{"removed", id}};
  }
  if (auto taken = take_out_then_record(paths, widget_directory(paths, id),
                                        {{"widget", id}}, *installations);
      !taken) {
    return fail(taken.error());
  }
  enabled->erase(id);
  if (auto e = enabled->write(paths.enabled_path); !e) {
    // installations.json no longer lists the widget, so a remove run again
    // would find nothing to do: the message says what is left instead. It
    // names the file itself, so the system's error is the cause beneath it.
    const Error& cause = e.error().cause ? *e.error().cause : e.error();
    return fail(cause.wrap(
        cat("widget ", printable(id), " is removed, but ", printable(paths.enabled_path),
            " still names it; `zelkon disable ", printable(id),
            "` clears it once that file can be written")));
  }
  return Json{{"removed", id}};
}

}  // namespace zelkon
