// A small valid widget for tests that need one on disk.
#pragma once

#include <string>

#include "common/json.h"

namespace zelkon::testing {

// The id of sample_manifest(), the widget most tests install.
inline const std::string SAMPLE_ID = "org.example.clock";

// A manifest that passes every check once its entry "main.qml" exists.
Json sample_manifest();

// Writes `manifest` as `dir`/manifest.json and the entry file "main.qml".
void write_widget(const std::string& dir,
                  const Json& manifest = sample_manifest());

}  // namespace zelkon::testing
