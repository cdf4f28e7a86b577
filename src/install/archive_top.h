// What an archive's top level says about how it was made.
#pragma once

#include <string>

#include "common/error.h"
#include "manifest/widget_source.h"

namespace zelkon {

// `zip -r notes.zip notes` puts the widget one folder down. When the
// extracted tree `staged` has no manifest.json at its top and exactly one
// of its top-level folders holds one, fails with a message that says how to
// make the archive; the install is refused either way, never guessed.
Status check_archive_top(const std::string& staged, const WidgetSource& source);

}  // namespace zelkon
