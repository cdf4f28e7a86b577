// What a killed install leaves behind, and its removal by the next install.
//
// An install works in two private places: a scratch directory under the
// system temporary directory and a staging directory inside the widget
// directory. Both are removed when the install returns, but a killed run
// never returns. Neither place is ever read by another command, so a
// leftover only costs space until the next install sweeps it.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

inline constexpr std::string_view SCRATCH_PREFIX = "zelkon-";
inline constexpr std::string_view STAGING_PREFIX = ".staging-";

// Removes the scratch directories under the system temporary directory
// whose owner has ended. The directory is shared with installs into other
// stores, which the store lock does not hold back: a scratch directory is
// taken for a leftover only when its name has exactly our shape and its
// flock (TempDirectory::create_locked) is free.
void remove_stale_scratch();

// Removes the staging directories in `widget_dir`.
// REQUIRES: the store lock, under which no other install stages there.
void remove_stale_staging(const std::string& widget_dir);

}  // namespace zelkon
