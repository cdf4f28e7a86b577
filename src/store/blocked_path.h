// Why a directory of the store cannot be made: the system says only "Not a
// directory" or "File exists", which names nothing.
#pragma once

#include <string>

#include "common/error.h"

namespace zelkon {

// The nearest path on the way to `dir`, `dir` itself included, that exists
// but is no directory, described: a file, or a symbolic link to nothing or
// to a file. Empty when every path on the way is a directory or missing.
std::string what_blocks(const std::string& dir);

// `error`, the failure to make `dir`, with what blocks it as its last cause
// when something does.
Error with_what_blocks(const Error& error, const std::string& dir);

}  // namespace zelkon
