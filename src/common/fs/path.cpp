#include "common/fs/path.h"

#include <sys/random.h>

namespace zelkon::fs {

std::string join(std::string_view base, std::string_view component) {
  std::string out(base);
  if (!out.empty() && out.back() != '/') out += '/';
  out += component;
  return out;
}

std::string parent_of(std::string_view path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  const size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  std::string_view parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
  if (parent.empty()) return "/";
  return std::string(parent);
}

std::string random_name_suffix() {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  // getrandom cannot fail for so few bytes once the pool is ready; a short
  // read would only make the name less random, and mkdir still refuses a
  // taken one.
  [[maybe_unused]] const ssize_t got = ::getrandom(bytes, sizeof bytes, 0);
  std::string suffix;
  for (unsigned char b : bytes) suffix += alphabet[b % alphabet.size()];
  return suffix;
}

}  // namespace zelkon::fs
