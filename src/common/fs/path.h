// Path strings: paths are byte strings, never normalised or resolved.
#pragma once

#include <string>
#include <string_view>

namespace zelkon::fs {

// `base` joined with `component`: "/" between them unless `base` is empty or
// already ends in "/".
std::string join(std::string_view base, std::string_view component);

// Everything before the last "/" (trailing slashes ignored), without a final
// "/": "R" for "R/plugins", "" for "plugins"; "/" and "" are their own.
std::string parent_of(std::string_view path);

// Six random characters from A-Z, a-z, 0-9, for names that must not clash
// with another run's: the caller still creates them exclusively.
std::string random_name_suffix();

}  // namespace zelkon::fs
