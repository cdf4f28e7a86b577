// Reading and atomically replacing the registry files.
#pragma once

#include <string>

#include "common/error.h"
#include "common/json.h"

namespace zelkon {

// The JSON value in `path`, or `fallback` when the file's metadata cannot be
// read (missing file, dangling link). A file that cannot be read, is not
// UTF-8 or is not exactly one JSON value is an error naming no file.
Result<Json> read_json(const std::string& path, Json fallback);

// Replaces `path` with the registry text of `value`: written to the ".tmp"
// sibling, flushed to stable storage, renamed over `path`, and the rename
// flushed. On failure the old file is intact.
Status write_json(const std::string& path, const Json& value);

// The text form of a registry file: two-space pretty JSON and one line feed.
Result<std::string> registry_text(const Json& value);

}  // namespace zelkon
