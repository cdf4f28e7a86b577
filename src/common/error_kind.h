// Telling one system error from another where the caller must react.
#pragma once

#include "common/error.h"

namespace zelkon {

// Whether `error` is the system's error `errnum` itself, not wrapped.
inline bool is_os_error(const Error& error, int errnum) {
  return error.cause == nullptr && error.message == os_error(errnum).message;
}

}  // namespace zelkon
