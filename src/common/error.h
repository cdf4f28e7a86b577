// The error value every operation returns on failure, and its report.
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace zelkon {

// A message with an optional cause, itself an error (a chain, nearest cause
// first). Copies share the cause chain, which is immutable.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;

  // This error wrapped under a message of our own; `*this` becomes the cause.
  Error wrap(std::string outer) const;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message), nullptr});
}
inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

// The system's text for `errnum` followed by "(os error N)", naming no path.
Error os_error(int errnum);
inline std::unexpected<Error> fail_os(int errnum) {
  return std::unexpected(os_error(errnum));
}

// "Error: ..." followed by the cause chain, ending with a newline. Every
// control character, C0 and C1, DEL and every byte that is not UTF-8 in the
// messages is shown escaped, as printable() shows it, but for the line feeds
// that break a message into lines.
std::string format_report(const Error& error);

}  // namespace zelkon
