// The reader's one form for compressed data that cannot be decoded, whatever
// the method, so that a damaged entry reads the same to the user whichever
// decoder met it.
#pragma once

#include "common/error.h"

namespace zelkon::zip {

// Both are kept out of line: GCC 12, inlining them into a decoder under
// link-time optimisation, warns falsely that the message is read out of
// bounds (-Wstringop-overread), and they are cold anyway.

// "invalid Zip archive: damaged {method} data"; a decoder that can say what
// it met passes that as `reason`, kept as the cause.
[[gnu::noinline, gnu::cold]] Error damaged_data(const char* method,
                                                const char* reason = nullptr);

// "invalid Zip archive: {method} data end too early": the data stop before
// the decoder has reached their end.
[[gnu::noinline, gnu::cold]] Error data_end_too_early(const char* method);

}  // namespace zelkon::zip
