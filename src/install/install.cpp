#include "install/install.h"

namespace zelkon {

Result<Json> install(const Paths& paths, const std::string& source) {
  return fail("install is not available yet");
}

}  // namespace zelkon
