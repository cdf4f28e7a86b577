#include "commands/validate.h"

namespace zelkon {

Result<Json> validate(const std::string& path) {
  return fail("validate is not available yet");
}

}  // namespace zelkon
