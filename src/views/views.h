// Views for a person at a terminal: each command's result document told in
// a few plain lines or a table instead of JSON. Every text that comes from
// a widget, an archive or the registry goes through printable().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace zelkon::views {

// The view of `document`, the result of `command`; `dry_run` when the
// command only showed what it would do. Nothing for a command that has no
// view, whose document is then shown as it is.
std::optional<std::string> view_of(std::string_view command, const Json& document,
                                   bool dry_run);

}  // namespace zelkon::views
