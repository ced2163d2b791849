// Rounding steps through the conversion to a 64-bit integer where it is
// exact (magnitudes below 2^52), which is much cheaper than the library's
// calls; beyond that the library call. Both give the same values, except
// that a zero comes out as +0: callers that can tell -0 from +0 must not
// use these.
#pragma once

#include <cmath>
#include <cstdint>

// std::trunc(x), a zero as +0.
inline double trunc_fast(double x) {
  if (!(std::fabs(x) < 0x1p52)) return std::trunc(x);
  return static_cast<double>(static_cast<std::int64_t>(x));
}

// |v - nearest integer|: the fraction f the conversion leaves is exact, and
// so is 1 - f for f >= 0.5; nearest-integer rounding leaves the smaller of
// the two distances, whichever way it breaks a tie.
inline double distance_to_integer(double v) {
  if (!(std::fabs(v) < 0x1p52)) return std::fabs(v - std::round(v));
  const double f = std::fabs(v - trunc_fast(v));
  return f < 0.5 ? f : 1.0 - f;
}
