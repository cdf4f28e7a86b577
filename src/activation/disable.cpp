#include "activation/disable.h"

namespace zelkon {

Result<Json> disable(const Paths& paths, const std::string& id) {
  return fail("disable is not available yet");
}

}  // namespace zelkon
