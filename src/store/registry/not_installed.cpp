/*
 * Builds the error for an id that is not installed: the caller's message on top and, beneath it, a
 * cause made of up to two parts, the missing id and a near spelling found in the registry.
 */
#include "store/registry/not_installed.h"

#include <vector>

#include "common/nearest.h"
#include "common/printable.h"
#include "common/text.h"
#include "store/registry/registry.h"

namespace zelkon {

namespace {

std::optional<std::string> nearest_installed_id(const Paths& paths, const std::string& id) {
  auto registry = Registry::read(paths.installations_path);
  if (!registry || !registry->is_object()) return std::nullopt;
  const Json installations = std::move(*registry).document();
  std::vector<std::string> ids;
  ids.reserve(installations.size());
  for (const auto& [key, entry] : installations.items()) {
    // An id that is listed after all must not be suggested in place of itself.
    if (key != id) ids.push_back(key);
  }
  return nearest_word(id, ids);
}

}  // namespace

Error not_installed(const Paths& paths, const std::string& id, std::string message,
                    NamesId names_id) {
  std::string cause;
  // With NamesId::NO, id "clok" and "clock" as the near id, the cause reads: no widget "clok" is
  // installed; did you mean clock?
  if (names_id == NamesId::NO) cause = cat("no widget \"", printable(id), "\" is installed");
  if (const auto near = nearest_installed_id(paths, id)) {
    cause += cat(cause.empty() ? "" : "; ", "did you mean ", printable(*near), "?");
  }
  Error error{std::move(message), nullptr};
  if (cause.empty()) return error;
  return Error{std::move(cause), nullptr}.wrap(std::move(error.message));
}

}  // namespace zelkon
