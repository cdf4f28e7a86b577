#include "views/versions_order.h"

#include "common/printable.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

namespace zelkon::views {

namespace {

// The leading dotted numbers of `version` ("1.10.2-rc1" gives 1, 10, 2),
// and what follows them.
std::pair<std::vector<unsigned long>, std::string_view> split(std::string_view version) {
  std::vector<unsigned long> numbers;
  const char* at = version.data();
  const char* end = version.data() + version.size();
  while (at < end) {
    unsigned long n = 0;
    auto [next, ec] = std::from_chars(at, end, n);
    if (ec != std::errc() || next == at) break;
    numbers.push_back(n);
    at = next;
    if (at == end || *at != '.') break;
    ++at;
  }
  return {numbers, std::string_view(at, end - at)};
}

}  // namespace

bool newer(const std::string& a, const std::string& b) {
  const auto [na, ra] = split(a);
  const auto [nb, rb] = split(b);
  if (na != nb) return na > nb;
  // 1.0.0 is newer than its pre-release 1.0.0-rc1.
  if (ra.empty() != rb.empty()) return ra.empty();
  if (ra != rb) return ra > rb;
  return a > b;  // "1.0" and "1.0." alike in numbers: one order still
}

std::string newest_first(std::vector<std::string> versions) {
  std::sort(versions.begin(), versions.end(), newer);
  versions.erase(std::unique(versions.begin(), versions.end()), versions.end());
  std::string out;
  for (const std::string& version : versions) {
    if (!out.empty()) out += ", ";
    out += printable(version);
  }
  return out;
}

}  // namespace zelkon::views
