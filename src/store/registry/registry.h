// Reading and atomically replacing the registry files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/file_bytes.h"
#include "common/json.h"

namespace zelkon {

// The JSON value in `path`, or `fallback` when the file's metadata cannot be
// read (missing file, dangling link). A file that cannot be read is an error
// naming no file; one that is not UTF-8 or not exactly one JSON value is an
// error naming the file, with the reader's message as its cause.
Result<Json> read_json(const std::string& path, Json fallback);

// What the entry prints for read_json(path, fallback): the compact form, or
// the pretty one when `pretty`, and a line feed. A file already in the
// registry text form is printed from its text, without building the
// document, which keeps `list` on a large registry close to a plain read.
Result<FileBytes> read_json_printed(const std::string& path,
                                    const Json& fallback, bool pretty);

// The member `key` of the top-level object in `path`, or null when the file's
// metadata cannot be read, the top level is not an object or it has no such
// member. Fails exactly where read_json fails, with the same errors. In the
// registry's own text form it builds only the one member, which keeps a
// look-up in a large registry cheap.
Result<Json> read_json_member(const std::string& path, const std::string& key);

// The bytes of `path` as read_json reads them: nothing when the file's
// metadata cannot be read, an error when it cannot be read. They are not yet
// known to be UTF-8: the check of the registry's own form makes sure of that
// on its way, and parse_registry for any other form.
Result<std::optional<FileBytes>> read_registry_bytes(const std::string& path);

// The document in registry bytes of any form, with read_json's errors: text
// that is not UTF-8, then the parser's, both before they name the file.
// Every reader of the registry keeps numbers as written
// (NumberText::AS_WRITTEN): a member zelkon does not know, written back by a
// change, reads as the user wrote it.
Result<Json> parse_registry(std::string_view text);

// `error` in the text of the registry file `path`, under a message that
// names the file: the reader's own messages give a line and column only.
Error in_registry_file(const std::string& path, const Error& error);

// Replaces `path` with `text` by fs::replace_file: on failure the old file
// is intact, and the error names `path`.
Status write_registry_text(const std::string& path, std::string_view text);

// write_registry_text of the registry text of `value`.
Status write_json(const std::string& path, const Json& value);

// The text form of a registry file: two-space pretty JSON and one line feed.
Result<std::string> registry_text(const Json& value);

}  // namespace zelkon
