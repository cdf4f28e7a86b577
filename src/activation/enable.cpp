#include "activation/enable.h"

namespace zelkon {

Result<Json> enable(const Paths& paths, const std::string& id,
                    const std::optional<std::string>& version) {
  return fail("enable is not available yet");
}

}  // namespace zelkon
