// The integer ranges of the local MIP search: a value is held around the
// integer it stands for, widened to contain the value, clipped to the
// column's bounds, and computed in double precision for huge values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "global/process/box_process.h"

namespace {

TEST(LocalMipRange, ValuesAreHeldAroundTheirInteger) {
  struct Case {
    double x, lower, upper, lo, hi;
  } cases[] = {
      {2.9999999, -10, 10, 2.999999, 3.000001},
      {2.6, -10, 10, 1.999999, 2.6},
      {-2.6, -10, 10, -2.6, -1.999999},
      {-3, -10, 10, -3.000001, -2.999999},
      {3, 0, 3, 2.999999, 3},  // clipped to the column's upper bound
      {0, 0, 1, 0, 1e-6},
      {3e9 + 0.4, 0, 1e12, 3e9 - 1e-6, 3e9 + 0.4},    // beyond the int range
      {-5e9 - 0.4, -1e12, 0, -5e9 - 0.4, -5e9 + 1e-6},
  };
  for (const Case &c : cases) {
    double lo = 0, hi = 0;
    local_mip_int_range(c.x, 1e-6, c.lower, c.upper, &lo, &hi);
    EXPECT_NEAR(lo, c.lo, 1e-9 * std::max(1.0, std::fabs(c.x))) << c.x;
    EXPECT_NEAR(hi, c.hi, 1e-9 * std::max(1.0, std::fabs(c.x))) << c.x;
    EXPECT_LE(lo, c.x);
    EXPECT_GE(hi, std::min(c.x, c.upper));
  }
}

}  // namespace
