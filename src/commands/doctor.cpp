#include "commands/doctor.h"

#include <chrono>
#include <cstdlib>

#include "common/fs.h"
#include "common/process.h"
#include "common/utf8.h"
#include "trust/trusted_keys.h"

namespace zelkon {

namespace {

// A host shell that hangs must not hang the report with it. Ten seconds is
// far beyond what printing a version takes, even on a loaded machine.
constexpr std::chrono::milliseconds VERSION_COMMAND_LIMIT{10'000};

std::chrono::milliseconds version_command_limit() {
#ifdef ZELKON_FAULT_INJECTION
  // Test builds take a shorter bound from ZELKON_DOCTOR_LIMIT_MS, so that
  // the test of a hanging host shell need not wait the whole of it.
  if (const char* ms = std::getenv("ZELKON_DOCTOR_LIMIT_MS")) {
    return std::chrono::milliseconds(std::strtol(ms, nullptr, 10));
  }
#endif
  return VERSION_COMMAND_LIMIT;
}

// The report's one line for an error: its message and its causes.
std::string one_line(const Error& error) {
  std::string text = error.message;
  for (const Error* c = error.cause.get(); c; c = c->cause.get()) text += ": " + c->message;
  return text;
}

// Whether install checks signatures, against how many keys, and what stops
// it when the keys cannot be read: every install would fail the same way.
Json signature_report(const Paths& paths) {
  auto keys = load_trusted_keys(paths.config_dir);
  if (keys && !*keys) return Json{{"checking", false}};
  Json report{{"checking", true},
              {"folder", utf8_lossy(trusted_keys_dir(paths.config_dir))}};
  if (keys) {
    report["keys"] = (*keys)->keys.size();
  } else {
    report["keys"] = nullptr;
    report["problem"] = utf8_lossy(one_line(keys.error()));
  }
  return report;
}

}  // namespace

Result<Json> doctor(const Paths& paths) {
  const bool orvix_available =
      exits_successfully("orvix", {"--version"}, version_command_limit());
  Json report = Json::object();
  // A JSON string must be UTF-8; a root that is not is shown with U+FFFD in
  // place of the bytes that cannot be decoded.
  report["store_root"] = utf8_lossy(data_root(paths));
  report["store_writable"] = fs::is_directory(paths.plugins_dir);
  report["orvix_available"] = orvix_available;
  report["state_file"] = fs::exists(paths.installations_path);
  report["enabled_file"] = fs::exists(paths.enabled_path);
  report["signatures"] = signature_report(paths);
  return report;
}

}  // namespace zelkon
