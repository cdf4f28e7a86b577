// The system's libraries that only some commands need: the decompressors
// of archives, the digest and Unicode case mapping. They are opened when a
// command first needs one, not by the loader at every start: loading all
// six took 0.9 ms of every run, half of the start of a command that needs
// none of them. They stay the system's shared libraries, found by their
// sonames as the loader finds them, so its security updates reach zelkon.
//
// Every function zelkon calls in them is defined by zelkon under the
// library's own name and forwards to the library, so callers use the
// libraries' headers and names as usual. A caller that can report an error
// calls load_library first; a function called without it loads its library
// itself, and where that fails reports it as an error and ends the run
// with status 1, as a kill would end it.
#pragma once

#include "common/error.h"

namespace zelkon {

enum class SystemLibrary { ZLIB, BZIP2, LZMA, ZSTD, NETTLE, UTF8PROC };

// Opens `library` and finds every function zelkon calls in it, the first
// time; later calls give the first answer. Safe from any thread.
// "cannot load libz.so.1: {the loader's reason}" where that fails.
Status load_library(SystemLibrary library);

}  // namespace zelkon
