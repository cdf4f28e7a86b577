#include "store/registry/registry.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>

#include "common/error_kind.h"
#include "common/fs.h"
#include "common/text.h"
#include "store/registry/canonical.h"
#include "store/registry/member.h"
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

// A new file at `tmp`. Whatever a killed run or anyone else left in its
// place is removed, never opened: a link there would be followed and its
// target overwritten. The store lock keeps every other writer away from
// this name, so it is ours to clear.
Result<fs::Fd> create_temporary(const std::string& tmp) {
  if (auto removed = fs::remove_file(tmp);
      !removed && !is_os_error(removed.error(), ENOENT)) {
    return fail(removed.error());
  }
  return fs::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// Writes `text` to `tmp`, flushes it and renames it over `path`.
Status replace_through(const std::string& tmp, const std::string& path,
                       std::string_view text) {
  {
    auto fd = create_temporary(tmp);
    if (!fd) return fail(fd.error());
    if (auto w = fs::write_to_file(fd->get(), text); !w) return w;
    // The content must be on disk before the new name points at it, or a
    // power loss could leave an empty registry behind a reported success.
    if (auto s = fs::sync(fd->get()); !s) return s;
  }
  return fs::rename(tmp, path);
}

Result<FileBytes> as_file_bytes(Result<std::string> text) {
  if (!text) return fail(text.error());
  return FileBytes(text->begin(), text->end());
}

}  // namespace

Result<std::optional<FileBytes>> read_registry_bytes(const std::string& path) {
  // Read, not mapped: a file truncated by someone else while mapped would
  // kill the process with SIGBUS.
  if (!fs::stat(path)) return std::nullopt;
  auto text = fs::read_large_file(path);
  // The system's text names no file ("Is a directory", "No such device or
  // address" for a socket): the report says which one.
  if (!text) return fail(text.error().wrap(cat("cannot read ", utf8_lossy(path))));
  return std::move(*text);
}

namespace {

// What every reader of a registry file refuses first.
Status check_utf8(std::string_view text) {
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  return {};
}

}  // namespace

Result<Json> parse_registry(std::string_view text) {
  if (auto utf8 = check_utf8(text); !utf8) return fail(utf8.error());
  return parse_json(text);
}

Result<Json> read_json(const std::string& path, Json fallback) {
  auto text = read_registry_bytes(path);
  if (!text) return fail(text.error());
  if (!*text) return fallback;
  return parse_registry(**text);
}

Result<FileBytes> read_json_printed(const std::string& path,
                                    const Json& fallback, bool pretty) {
  auto text = read_registry_bytes(path);
  if (!text) return fail(text.error());
  if (!*text) return as_file_bytes(to_printed_text(fallback, pretty));
  FileBytes& bytes = **text;
  // The registry text form is the pretty form and a line feed.
  if (pretty && is_canonical_pretty(bytes)) return std::move(bytes);
  if (!pretty) {
    if (auto size = compact_if_canonical(bytes)) {
      bytes.resize(*size);
      return std::move(bytes);
    }
    // Compacted part of the way: the parser needs the file as it was, or
    // its errors would give the wrong places.
    text = read_registry_bytes(path);
    if (!text) return fail(text.error());
    if (!*text) return as_file_bytes(to_printed_text(fallback, pretty));
  }
  auto document = parse_registry(**text);
  if (!document) return fail(document.error());
  return as_file_bytes(to_printed_text(*document, pretty));
}

Result<Json> read_json_member(const std::string& path, const std::string& key) {
  auto bytes = read_registry_bytes(path);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return nullptr;
  const std::string_view text = **bytes;
  // The registry's own text form gives the member on the way.
  std::optional<CanonicalMember> member;
  if (is_canonical_pretty(text, key, member)) {
    if (!member) return nullptr;
    return parse_json(text.substr(member->value, member->value_end - member->value));
  }
  if (auto utf8 = check_utf8(text); !utf8) return fail(utf8.error());
  const MemberScan scan = scan_member(text, key);
  if (scan.outcome == MemberScan::kFound) return parse_json(scan.value);
  if (scan.outcome == MemberScan::kAbsent) return nullptr;
  auto document = parse_json(text);
  if (!document) return document;
  if (!document->is_object()) return nullptr;
  auto it = document->find(key);
  return it == document->end() ? Json(nullptr) : std::move(*it);
}

Result<std::string> registry_text(const Json& value) {
  // The pretty form and a line feed, as a pretty result is printed.
  return to_printed_text(value, true);
}

Status write_json(const std::string& path, const Json& value) {
  auto text = registry_text(value);
  if (!text) return fail(text.error());
  return write_registry_text(path, *text);
}

Status write_registry_text(const std::string& path, std::string_view text) {
  const std::string tmp = temporary_path(path);
  if (auto replaced = replace_through(tmp, path, text); !replaced) {
    // The old file is intact; leave nothing half-written beside it.
    fs::discard_file(tmp);
    return replaced;
  }
  // The new file is in place: callers take an error to mean the old one is
  // intact (install would take its version away again), so a directory
  // that cannot be flushed now is a durability worry, not a failed write.
  std::string dir = fs::parent_of(path);
  (void)fs::sync_directory(dir.empty() ? "." : dir);
  return {};
}

}  // namespace zelkon
