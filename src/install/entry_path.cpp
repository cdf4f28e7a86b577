/*
 * Walks the entry name once, slash by slash, collecting the parts that name something and giving
 * up at the first "..".
 */
#include "install/entry_path.h"

namespace zelkon {

Result<std::vector<std::string>> entry_path(std::string_view name) {
  if (name.starts_with('/') || name.find('\0') != std::string_view::npos) {
    return fail("archive contains an unsafe path");
  }
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return fail("archive contains an unsafe path");
    if (!part.empty() && part != ".") components.emplace_back(part);
    // After the last part this is size() + 1, which ends the loop; "a/" first yields an empty part
    // at 2, dropped above.
    start = end + 1;
  }
  return components;
}

}  // namespace zelkon
