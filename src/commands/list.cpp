#include "commands/list.h"

namespace zelkon {

Result<Json> list(const Paths& paths) {
  return fail("list is not available yet");
}

}  // namespace zelkon
