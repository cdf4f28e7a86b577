// A registry file, installations.json or enabled.json, as one value that
// the commands read, look into, change and write back.
//
// The files are written in one text form: two-space pretty JSON, keys in
// byte order, one line feed at the end. A file in that form whose top
// level is an object is checked in one pass and kept as text: a member is
// found and parsed alone, a change is made in the text, and `list` prints
// it without building the document, which keeps a store of thousands of
// widgets close to a plain read of its file. A file in any other form,
// edited by hand, is parsed whole, and the next change writes it in the
// registry's form. Either way every answer is the parser's.
#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"

namespace zelkon {

class Registry {
 public:
  // The file at `path`; an empty object when its metadata cannot be read
  // (missing file, dangling link). A file that cannot be read is an error
  // naming it; one that is not UTF-8 or not exactly one JSON value is an
  // error naming the file, with the reader's message as its cause.
  // Numbers are kept as written (NumberText::AS_WRITTEN): a member zelkon
  // does not know, written back by a change, reads as the user wrote it.
  static Result<Registry> read(const std::string& path);
  // As read, for the bytes of a file; the errors name no file.
  static Result<Registry> from_text(FileBytes text);
  // A document not read from any file.
  static Registry of(Json document);

  bool is_object() const;
  bool is_null() const;

  // The member `key` of the top-level object; nothing when it has no such
  // member or the top level is not an object.
  std::optional<Json> member(const std::string& key) const;

  // The whole document.
  Json document() &&;

  // What `list` prints: the compact form, or the pretty one when `pretty`,
  // and a line feed.
  Result<FileBytes> printed(bool pretty) &&;

  // The text of a file in the registry's own form, for a reader that takes
  // its layout out line by line; null for a file in any other form.
  const FileBytes* own_text() const;

  // Adds or replaces the member `key`. REQUIRES: is_object().
  Status set(const std::string& key, const Json& value);
  // Drops the member `key`; false when there was none.
  // REQUIRES: is_object().
  bool erase(const std::string& key);

  // Replaces `path` with the registry text by fs::replace_file: on failure
  // the old file is intact, and the error names `path`.
  Status write(const std::string& path) const;
  // What write would write.
  Result<std::string> text() const;

 private:
  explicit Registry(Json document) : document_(std::move(document)) {}
  explicit Registry(FileBytes text) : text_(std::move(text)) {}

  // Replaces text_[from, to) with `with`.
  void splice(size_t from, size_t to, std::string_view with);
  // Leaves the text for the parsed document.
  void parse_text();

  // The document, or else the text of a top-level object in the registry's
  // own form.
  std::optional<Json> document_;
  FileBytes text_;
};

}  // namespace zelkon
