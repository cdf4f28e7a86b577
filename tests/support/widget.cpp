/*
 * Supplies a small widget as a manifest parsed from fixed text and the two files that put it on
 * disk. The manifest's "entry" and the file name in write_widget must stay equal, as must its "id"
 * and SAMPLE_ID.
 */
#include "support/widget.h"

#include "support/temp_dir.h"

namespace zelkon::testing {

Json sample_manifest() {
  return Json::parse(R"({
    "schemaVersion": 1,
    "id": "org.example.clock",
    "name": "Clock",
    "version": "1.0.0",
    "description": "Shows the time",
    "author": "Example",
    "license": "MIT",
    "kind": "desktop-widget",
    "runtime": {"type": "hosted", "entry": "main.qml"},
    "compatibility": {"compositors": [], "architectures": []},
    "permissions": {"network": false, "processExecution": false}
  })");
}

void write_widget(const std::string& dir, const Json& manifest) {
  write_file(dir + "/main.qml", "Item {}\n");
  write_file(dir + "/manifest.json", manifest.dump());
}

}  // namespace zelkon::testing
