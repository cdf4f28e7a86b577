#include "commands/list.h"

#include "store/registry.h"

namespace zelkon {

Result<Json> list(const Paths& paths) {
  return read_json(paths.installations_path, Json::object());
}

}  // namespace zelkon
