// Versions in the order a person reads them: newest first.
#pragma once

#include <string>
#include <vector>

namespace zelkon::views {

// Whether version `a` is newer than `b`: by their dotted numbers, a number
// at a time; versions that are not numbers to the end compare by text.
bool newer(const std::string& a, const std::string& b);

// `versions` each once, newest first, through printable() and joined by
// ", ".
std::string newest_first(std::vector<std::string> versions);

}  // namespace zelkon::views
