#include "manifest/widget_source.h"

#include "common/fs.h"
#include "common/text.h"
#include "common/utf8.h"

namespace zelkon {

std::string WidgetSource::shown() const { return utf8_lossy(path); }

std::string WidgetSource::shown(std::string_view relative) const {
  if (archive) return cat(shown(), ": ", utf8_lossy(relative));
  return utf8_lossy(fs::join(path, relative));
}

}  // namespace zelkon
