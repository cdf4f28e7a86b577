// One read-change-write cycle of a registry file that changes a few of its
// top-level members, as the writing commands do.
//
// A file in the registry text form is changed in its text, member by
// member, without building the document: a store of thousands of widgets
// then costs little more than reading and writing the file. Any other file
// is parsed whole. Either way the outcome is exactly that of read_json, a
// change of the document and write_json.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"
#include "store/registry/canonical.h"

namespace zelkon {

class RegistryEdit {
 public:
  // As read_json(path, fallback), with the same errors.
  static Result<RegistryEdit> read(const std::string& path, Json fallback);
  // As read, for `bytes` already read from the file.
  static Result<RegistryEdit> from_bytes(FileBytes bytes);
  // A document not read from any file.
  static RegistryEdit of(Json document);

  bool is_object() const;
  bool is_null() const;

  // The member `key` of the top-level object; nothing when it has no such
  // member or the top level is not an object.
  std::optional<Json> member(const std::string& key) const;

  // The top-level object cut down to its member `key` (to nothing when it
  // has none); any other top-level value whole. For checks written against
  // a whole registry that look at one widget only.
  Json slice(const std::string& key) const;

  // Adds or replaces the member `key`. REQUIRES: is_object().
  Status set(const std::string& key, const Json& value);
  // Drops the member `key`; false when there was none.
  // REQUIRES: is_object().
  bool erase(const std::string& key);

  // As write_json(path, the document).
  Status write(const std::string& path) const;
  // What write would write.
  Result<std::string> text() const;

 private:
  explicit RegistryEdit(Json document) : document_(std::move(document)) {}
  explicit RegistryEdit(FileBytes text) : text_(std::move(text)) {}

  // Replaces text_[from, to) with `with`.
  void splice(size_t from, size_t to, std::string_view with);
  // Leaves the text for the parsed document.
  void parse_text();

  // The document, or else the canonical text of a top-level object.
  std::optional<Json> document_;
  FileBytes text_;
};

}  // namespace zelkon
