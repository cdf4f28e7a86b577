#include "commands/doctor.h"

#include <chrono>

#include "common/fs.h"
#include "common/process.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

// A host shell that hangs must not hang the report with it. Ten seconds is
// far beyond what printing a version takes, even on a loaded machine.
constexpr std::chrono::seconds kVersionCommandLimit{10};

}  // namespace

Result<Json> doctor(const Paths& paths) {
  const bool orvix_available =
      exits_successfully("orvix", {"--version"}, kVersionCommandLimit);
  Json report = Json::object();
  // A JSON string must be UTF-8; a root that is not is shown with U+FFFD in
  // place of the bytes that cannot be decoded.
  report["store_root"] = utf8_lossy(data_root(paths));
  report["store_writable"] = fs::is_directory(paths.plugins_dir);
  report["orvix_available"] = orvix_available;
  report["state_file"] = fs::exists(paths.installations_path);
  report["enabled_file"] = fs::exists(paths.enabled_path);
  return report;
}

}  // namespace zelkon
