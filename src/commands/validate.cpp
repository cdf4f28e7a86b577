#include "commands/validate.h"

#include "manifest/manifest.h"

namespace zelkon {

Result<Json> validate(const std::string& path) { return load_manifest(path); }

}  // namespace zelkon
