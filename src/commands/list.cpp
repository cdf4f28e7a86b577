#include "commands/list.h"

#include "store/registry/registry.h"

namespace zelkon {

Result<FileBytes> list_text(const Paths& paths, bool pretty) {
  return read_json_printed(paths.installations_path, Json::object(), pretty);
}

}  // namespace zelkon
