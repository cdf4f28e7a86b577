#include "install/archive_check.h"

#include "common/fs.h"
#include "install/archive_top.h"
#include "install/extract.h"
#include "install/temp_directory.h"
#include "manifest/manifest.h"

namespace zelkon {

bool has_zip_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 &&
         name.substr(dot + 1) == "zip";
}

Result<Json> manifest_of_archive(const std::string& path) {
  auto scratch = create_scratch_directory();
  if (!scratch) return fail(scratch.error());
  const std::string staged = fs::join(scratch->path(), "widget");
  if (auto made = fs::make_directory(staged); !made) return fail(made.error());
  const WidgetSource shown{path, true};
  if (auto done = extract_archive(path, staged); !done) return fail(done.error());
  if (auto top = check_archive_top(staged, shown); !top) return fail(top.error());
  return load_manifest(staged, shown);
}

}  // namespace zelkon
