// Choices between doubles made on their bits, without a branch: for loops
// whose conditions follow no pattern a branch predictor could learn (a
// compiler tends to turn a plain select of doubles back into a branch).
#pragma once

#include <bit>
#include <cstdint>

namespace bit_select {

// a when c holds, else +0.
inline double keep_if(bool c, double a) {
  const std::uint64_t m = 0 - static_cast<std::uint64_t>(c);
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) & m);
}

// a when `which` holds, else b.
inline double pick(bool which, double a, double b) {
  const std::uint64_t m = 0 - static_cast<std::uint64_t>(which);
  return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & m) |
                               (std::bit_cast<std::uint64_t>(b) & ~m));
}

// Whether a and b are the same bit for bit (a value kept and read again:
// -0 is not +0, and a NaN matches only itself).
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace bit_select
