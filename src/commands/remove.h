// Deleting a widget with all its versions.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/json.h"
#include "store/changes.h"
#include "store/paths.h"
#include "store/registry/registry.h"

namespace zelkon {

// Takes `dir` (nothing: no directory to take) out of the store into a trash
// whose mark holds `note`, then writes `installations` without it; when
// the write fails, the files go back. The trash is emptied on return.
Status take_out_then_record(const Paths& paths, const std::optional<std::string>& dir,
                            const Json& note, const Registry& installations);

Result<Json> remove_widget(const Paths& paths, const std::string& id,
                           Changes changes = Changes::APPLY);

}  // namespace zelkon
