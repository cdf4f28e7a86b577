#include "install/archive_top.h"

#include <sys/stat.h>

#include <optional>

#include "common/printable.h"
#include "common/fs.h"
#include "common/text.h"

namespace zelkon {

namespace {

constexpr std::string_view MANIFEST = "manifest.json";

// The one top-level folder that holds a manifest, or nothing when none or
// several do. The tree was extracted by us and holds no links.
std::optional<std::string> folder_holding_manifest(const std::string& staged) {
  auto entries = fs::list_directory(staged);
  if (!entries) return std::nullopt;
  std::optional<std::string> found;
  for (const fs::DirEntry& entry : *entries) {
    const std::string folder = fs::join(staged, entry.name);
    auto st = fs::lstat(folder);
    if (!st || !S_ISDIR(st->st_mode)) continue;
    if (!fs::lstat(fs::join(folder, MANIFEST))) continue;
    if (found) return std::nullopt;
    found = entry.name;
  }
  return found;
}

}  // namespace

Status check_archive_top(const std::string& staged, const WidgetSource& source) {
  if (fs::lstat(fs::join(staged, MANIFEST))) return {};
  const auto folder = folder_holding_manifest(staged);
  if (!folder) return {};
  return fail(cat(source.shown(), " has no manifest.json at its top; the folder ",
                  printable(*folder),
                  "/ holds one: make the archive from inside that folder"));
}

}  // namespace zelkon
