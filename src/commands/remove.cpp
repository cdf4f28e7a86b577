#include "commands/remove.h"

namespace zelkon {

Result<Json> remove_widget(const Paths& paths, const std::string& id) {
  return fail("remove is not available yet");
}

}  // namespace zelkon
