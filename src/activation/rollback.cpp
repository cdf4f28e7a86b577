#include "activation/rollback.h"

namespace zelkon {

Result<Json> rollback(const Paths& paths, const std::string& id) {
  return fail("rollback is not available yet");
}

}  // namespace zelkon
