// Replacing a whole file so that a reader, a crash or a power cut finds
// either the old text or the new, never a mix or an empty file.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace zelkon::fs {

// Replaces `path` with `text`: written to a sibling named for `path` with
// its extension replaced by "tmp" (installations.json: installations.tmp),
// flushed to stable storage, renamed over `path`, and the rename flushed
// where the directory allows. On failure `path` is intact and the sibling
// is gone.
// REQUIRES: the caller alone writes the sibling's name (the store lock):
// whatever lies there is removed, never opened.
Status replace_file(const std::string& path, std::string_view text);

}  // namespace zelkon::fs
