// Constant tables of the PPMd variant I model.
#pragma once

#include <array>
#include <cstdint>

namespace zelkon::zip::ppmd {

inline constexpr unsigned MAX_FREQ = 124;

// Quantises a count (symbols of a context, or a frequency) into classes
// that grow wider as the count grows: 0-4 alone, then 1, 2, 3... values
// per class. The table ends at 260 entries, which the model's initial
// statistics depend on.
inline constexpr std::array<uint8_t, 260> COUNT_CLASS = [] {
  std::array<uint8_t, 260> classes{};
  unsigned i = 0;
  for (; i < 5; ++i) classes[i] = static_cast<uint8_t>(i);
  for (unsigned value = 5, left = 1; i < classes.size(); ++i) {
    classes[i] = static_cast<uint8_t>(value);
    if (--left == 0) left = ++value - 4;
  }
  return classes;
}();

}  // namespace zelkon::zip::ppmd
