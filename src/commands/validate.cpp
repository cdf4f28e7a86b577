#include "commands/validate.h"

#include "common/fs.h"
#include "install/archive_check.h"
#include "manifest/manifest.h"

namespace zelkon {

Result<Json> validate(const std::string& path) {
  // What install takes for an archive is checked as install checks it: an
  // author validates the archive about to be published.
  if (!fs::is_directory(path) && has_zip_extension(path)) {
    return manifest_of_archive(path);
  }
  return load_manifest(path);
}

}  // namespace zelkon
