#include "store/registry/registry.h"

#include <optional>

#include "common/fs.h"
#include "common/printable.h"
#include "common/text.h"
#include "store/registry/canonical.h"
#include "common/utf8.h"

namespace zelkon {

namespace {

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
  if (!text) return fail(text.error().wrap(cat("cannot read ", printable(path))));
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
  return parse_json(text, NumberText::AS_WRITTEN);
}

Error in_registry_file(const std::string& path, const Error& error) {
  return error.wrap(cat(printable(path), " is not valid JSON"));
}

Result<Json> read_json(const std::string& path, Json fallback) {
  auto text = read_registry_bytes(path);
  if (!text) return fail(text.error());
  if (!*text) return fallback;
  auto document = parse_registry(**text);
  if (!document) return fail(in_registry_file(path, document.error()));
  return document;
}

Result<FileBytes> read_json_printed(const std::string& path,
                                    const Json& fallback, bool pretty) {
  auto text = read_registry_bytes(path);
  if (!text) return fail(text.error());
  if (!*text) return as_file_bytes(to_printed_text(fallback, pretty));
  FileBytes& bytes = **text;
  // The registry text form is the pretty form and a line feed.
  if (is_canonical_pretty(bytes)) {
    if (!pretty) bytes.resize(compact_canonical(bytes));
    return std::move(bytes);
  }
  auto document = parse_registry(**text);
  if (!document) return fail(in_registry_file(path, document.error()));
  return as_file_bytes(to_printed_text(*document, pretty));
}

Result<Json> read_json_member(const std::string& path, const std::string& key) {
  auto bytes = read_registry_bytes(path);
  if (!bytes) return fail(bytes.error());
  if (!*bytes) return nullptr;
  const std::string_view text = **bytes;
  // The registry's own text form gives the member on the way.
  if (is_canonical_pretty(text)) {
    std::optional<CanonicalMember> member;
    if (text[0] == '{') member = find_member(text, key);
    if (!member) return nullptr;
    return parse_json(text.substr(member->value, member->value_end - member->value),
                      NumberText::AS_WRITTEN);
  }
  // Any other form was written by hand, and the next change rewrites it in
  // the registry's own: it is read whole.
  auto document = parse_registry(text);
  if (!document) return fail(in_registry_file(path, document.error()));
  if (!document->is_object()) return nullptr;
  auto it = document->find(key);
  return it == document->end() ? Json(nullptr) : std::move(*it);
}

Result<std::string> registry_text(const Json& value) {
  // The pretty form and a line feed, as a pretty result is printed.
  return to_printed_text(value, true);
}

Status write_registry_text(const std::string& path, std::string_view text) {
  if (auto replaced = fs::replace_file(path, text); !replaced) {
    // The system's own message names no file, and which of the two could
    // not be written tells the user where to look.
    return fail(replaced.error().wrap(cat("cannot write ", printable(path))));
  }
  return {};
}

Status write_json(const std::string& path, const Json& value) {
  auto text = registry_text(value);
  if (!text) return fail(text.error());
  return write_registry_text(path, *text);
}

}  // namespace zelkon
