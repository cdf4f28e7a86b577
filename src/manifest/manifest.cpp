#include "manifest/manifest.h"

namespace zelkon {

Result<Json> load_manifest(const std::string& widget_dir) {
  return fail("manifest validation is not available yet");
}

}  // namespace zelkon
