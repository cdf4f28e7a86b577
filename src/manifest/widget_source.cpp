/*
 * Builds the widget names that messages show, passing the path and any file name inside it through
 * printable().
 */
#include "manifest/widget_source.h"

#include "common/printable.h"
#include "common/fs.h"
#include "common/text.h"

namespace zelkon {

std::string WidgetSource::shown() const { return printable(path); }

std::string WidgetSource::shown(std::string_view relative) const {
  if (archive) return cat(shown(), ": ", printable(relative));
  return printable(fs::join(path, relative));
}

}  // namespace zelkon
