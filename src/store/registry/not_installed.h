// The refusal of a command for a widget the store does not list, with the
// installed id it was most likely meant for.
#pragma once

#include <string>

#include "common/error.h"
#include "store/paths.h"

namespace zelkon {

// Whether the command's own message already names the id.
enum class NamesId { NO, YES };

// `message` over a line that names `id` when the message does not, and
// says "did you mean ID?" when an id of installations.json is spelled near
// it. The registry is read only here, on the way out of a failed command,
// and a registry that cannot be read only goes without the suggestion.
Error not_installed(const Paths& paths, const std::string& id, std::string message,
                    NamesId names_id);

}  // namespace zelkon
