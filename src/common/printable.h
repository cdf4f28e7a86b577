// Text from outside (archive entry names, paths, manifest values) made safe
// to show on a terminal: a name can hold escape sequences that clear the
// screen, retitle the window or forge lines of a report.
#pragma once

#include <string>
#include <string_view>

namespace zelkon {

// `text` with everything a terminal would act on shown escaped, and the rest
// byte for byte:
// - C0 controls and DEL as \xNN (\x1b for ESC), line feeds included;
// - C1 controls (U+0080 to U+009F, which 8-bit terminals take as ESC and a
//   letter) as \u0080 to \u009f;
// - the bidirectional overrides and isolates (U+202A to U+202E, U+2066 to
//   U+2069), which reorder what follows them on screen, as \u202e and so on;
// - each byte of an ill-formed UTF-8 sequence as \xNN.
// A backslash stays as it is: the result is for reading, not for parsing.
std::string printable(std::string_view text);

}  // namespace zelkon
