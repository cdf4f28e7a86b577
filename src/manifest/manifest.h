// The manifest of a widget directory and the checks every widget must pass.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"
#include "manifest/widget_source.h"

namespace zelkon {

// Reads `widget_dir`/manifest.json, checks it rule by rule in a fixed order
// and returns the parsed object, unknown members included. The first rule
// that fails gives the error. Changes nothing on disk. Messages name the
// directory, and the manifest in it, as `source` shows them.
Result<Json> load_manifest(const std::string& widget_dir,
                           const WidgetSource& source);
// The directory as the source, as the user gave it.
Result<Json> load_manifest(const std::string& widget_dir);

}  // namespace zelkon
