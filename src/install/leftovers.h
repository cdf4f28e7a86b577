// What a killed install leaves behind, and its removal by the next install.
//
// An install works in two private places: a scratch directory under the
// system temporary directory and a staging directory inside the widget
// directory. Both are removed when the install returns, but a killed run
// never returns. Each is marked as ours when made (owned_directory.h), and
// only a marked place whose owner has ended is ever removed.
#pragma once

#include <string>
#include <string_view>

#include "common/json.h"
#include "store/paths.h"

namespace zelkon {

inline constexpr std::string_view STAGING_PREFIX = ".staging-";
inline constexpr std::string_view STAGING_PURPOSE = "staging";

// Removes the scratch directories under the system temporary directory
// whose owner has ended. The directory is shared with installs into other
// stores, which the store lock does not hold back; a scratch directory whose
// owner still runs holds its mark's lock.
void remove_stale_scratch();

// Clears what killed installs left in `widget_dir`, the directory of the
// widget `id`, given `registry` as read from installations.json: marked
// staging and trash directories, and the version directories whose staging
// mark names them while the registry does not (an install killed between
// placing its version and recording it). Nothing happens when `widget_dir`
// is not a directory of its own (a link is never followed).
// REQUIRES: the store lock, under which no other install stages there.
void clear_stale_installs(const Paths& paths, const std::string& widget_dir,
                          const std::string& id, const Json& registry);

}  // namespace zelkon
