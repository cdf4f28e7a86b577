// String building (g++ 12 has no std::format).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace zelkon {

namespace detail {
inline void append_piece(std::string& out, std::string_view s) { out += s; }
inline void append_piece(std::string& out, char c) { out += c; }
template <class T>
  requires std::is_integral_v<T>
void append_piece(std::string& out, T n) {
  out += std::to_string(n);
}
}  // namespace detail

// The pieces (strings, characters, integers) concatenated.
template <class... Pieces>
std::string cat(const Pieces&... pieces) {
  std::string out;
  (detail::append_piece(out, pieces), ...);
  return out;
}

}  // namespace zelkon
