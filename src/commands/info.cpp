#include "commands/info.h"

namespace zelkon {

Result<Json> info(const Paths& paths, const std::string& id) {
  return fail("info is not available yet");
}

}  // namespace zelkon
