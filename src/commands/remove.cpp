#include "commands/remove.h"

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"
#include "store/registry/enabled.h"
#include "store/registry/not_installed.h"
#include "store/registry/edit.h"
#include "store/registry/shape.h"
#include "store/trash.h"
#include "store/widget_dir.h"

namespace zelkon {

Status take_out_then_record(const Paths& paths, const std::optional<std::string>& dir,
                            const Json& note, const RegistryEdit& installations) {
  // The files leave the store in one rename, so a run killed meanwhile
  // never leaves half a widget in view; the deletion itself comes last,
  // when the trash ends, and never follows a link, so nothing outside the
  // store goes. A directory that is already missing is no reason to stop;
  // one that no rename moves stops the remove before anything changed. The
  // trash's note names what it holds: killed before the registry write,
  // the remove is undone by the next writer.
  std::optional<Trash> trash;
  if (dir) {
    auto taken = Trash::take(paths, *dir, note);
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
  auto installations = RegistryEdit::read(paths.installations_path, Json::object());
  if (!installations) return fail(installations.error());
  if (auto shaped = check_top_level(*installations, "installations.json");
      !shaped) {
    return fail(shaped.error());
  }
  if (!installations->erase(id)) {
    return fail(not_installed(paths, id, cat("widget is not installed: ", id), NamesId::YES));
  }
  if (changes == Changes::DRY_RUN) {
    if (auto t = installations->text(); !t) return fail(t.error());
    if (auto e = check_enabled(paths); !e) return fail(e.error());
    return Json{{"removed", id}};
  }
  if (auto taken = take_out_then_record(paths, widget_directory(paths, id),
                                        {{"widget", id}}, *installations);
      !taken) {
    return fail(taken.error());
  }
  if (auto e = unset_enabled(paths, id); !e) {
    // installations.json no longer lists the widget, so a remove run again
    // would find nothing to do: the message says what is left instead.
    return fail(e.error().wrap(
        cat("widget ", id, " is removed, but ", utf8_lossy(paths.enabled_path),
            " still names it; `zelkon disable ", id,
            "` clears it once that file can be written")));
  }
  return Json{{"removed", id}};
}

}  // namespace zelkon
