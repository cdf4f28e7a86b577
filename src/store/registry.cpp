#include "store/registry.h"

#include <fcntl.h>

#include "common/fs.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

// The target's extension replaced by "tmp": installations.json gives
// installations.tmp beside it.
std::string temporary_path(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot != std::string::npos && dot > name_start) {
    return path.substr(0, dot) + ".tmp";
  }
  return path + ".tmp";
}

// Writes `text` to `tmp`, flushes it and renames it over `path`.
Status replace_through(const std::string& tmp, const std::string& path,
                       std::string_view text) {
  {
    auto fd = fs::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!fd) return fail(fd.error());
    if (auto w = fs::write_all(fd->get(), text); !w) return w;
    // The content must be on disk before the new name points at it, or a
    // power loss could leave an empty registry behind a reported success.
    if (auto s = fs::sync(fd->get()); !s) return s;
  }
  return fs::rename(tmp, path);
}

}  // namespace

Result<Json> read_json(const std::string& path, Json fallback) {
  if (!fs::stat(path)) return fallback;
  auto text = fs::read_file(path);
  if (!text) return fail(text.error());
  if (!is_valid_utf8(*text)) return fail("stream did not contain valid UTF-8");
  return parse_json(*text);
}

Result<std::string> registry_text(const Json& value) {
  auto text = to_pretty_text(value);
  if (!text) return text;
  *text += '\n';
  return text;
}

Status write_json(const std::string& path, const Json& value) {
  auto text = registry_text(value);
  if (!text) return fail(text.error());
  const std::string tmp = temporary_path(path);
  if (auto replaced = replace_through(tmp, path, *text); !replaced) {
    // The old file is intact; leave nothing half-written beside it.
    fs::discard_file(tmp);
    return replaced;
  }
  std::string dir = fs::parent_of(path);
  return fs::sync_directory(dir.empty() ? "." : dir);
}

}  // namespace zelkon
