/*
 * Builds the shared errors for undecodable compressed data, naming the method in the message.
 */
#include "zip/data_error.h"

#include <memory>

#include "common/text.h"

namespace zelkon::zip {

Error damaged_data(const char* method, const char* reason) {
  Error error{cat("invalid Zip archive: damaged ", method, " data"), nullptr};
  // Without a reason the cause stays null.
  if (reason) error.cause = std::make_shared<const Error>(Error{reason, nullptr});
  return error;
}

Error data_end_too_early(const char* method) {
  return Error{cat("invalid Zip archive: ", method, " data end too early"),
               nullptr};
}

}  // namespace zelkon::zip
