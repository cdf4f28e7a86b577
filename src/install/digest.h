// The content digest of a widget tree.
#pragma once

#include <string>

#include "common/error.h"

namespace zelkon {

// SHA-256 over every regular file's relative path (UTF-8, invalid bytes
// replaced by U+FFFD) followed by its contents, files in component-wise byte
// order of their paths; 64 lower-case hex digits.
Result<std::string> digest(const std::string& root);

}  // namespace zelkon
