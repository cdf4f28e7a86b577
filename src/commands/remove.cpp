#include "commands/remove.h"

#include "common/text.h"
#include "store/enabled.h"
#include "store/registry_edit.h"
#include "store/registry_shape.h"
#include "store/trash.h"
#include "store/widget_dir.h"

namespace zelkon {

Result<Json> remove_widget(const Paths& paths, const std::string& id) {
  auto installations = RegistryEdit::read(paths.installations_path, Json::object());
  if (!installations) return fail(installations.error());
  if (auto shaped = check_top_level(*installations, "installations.json");
      !shaped) {
    return fail(shaped.error());
  }
  if (!installations->erase(id)) {
    return fail(cat("widget is not installed: ", id));
  }
  // The files leave the store first, so a failure later leaves a registry
  // that still lists the widget rather than one that has lost track of
  // files on disk. They leave in one rename, so a run killed meanwhile
  // never leaves half a widget in view; the deletion itself comes last and
  // never follows a link, so nothing outside the store goes. A widget
  // directory that is already missing is no reason to stop.
  std::optional<Trash> trash;
  if (const auto dir = widget_directory(paths, id)) {
    trash.emplace(Trash::take(paths, *dir));
  }
  if (auto w = installations->write(paths.installations_path); !w) {
    return fail(w.error());
  }
  if (auto e = unset_enabled(paths, id); !e) return fail(e.error());
  return Json{{"removed", id}};
}

}  // namespace zelkon
