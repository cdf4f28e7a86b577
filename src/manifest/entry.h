// Whether a manifest's runtime entry names a file of the widget itself.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

// Empty when `entry` is relative, has no ".." component and, joined onto
// `widget_dir`, names an existing regular file. Links on the way are
// followed, but the last component must not itself be a symbolic link.
// Otherwise a line that names the entry and says what it is instead.
std::string widget_file_fault(const std::string& widget_dir, std::string_view entry);

}  // namespace zelkon
