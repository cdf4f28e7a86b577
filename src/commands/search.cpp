#include "commands/search.h"

namespace zelkon {

Result<Json> search(const Paths& paths, const std::string& query) {
  return fail("search is not available yet");
}

}  // namespace zelkon
