// The exact point check of the GUB-row structure tests: a reduction keeps
// exactly the integer points of the rows. Fixed columns take their fixed
// value; every other point of the reduced rows must be a point of the
// original rows and the other way round.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"

namespace gubtest {

// Whether the reduced rows of k hold exactly the 0/1 points of d (n <= 16).
// A column removed with its bounds still apart went through a row (an
// elimination): the reduced rows then hold the points of d projected
// onto the other columns.
inline bool same_points(const MipKernel &k, const tarvo_test::DenseMip &d, int *bad = nullptr) {
  const auto red = k.reduced();
  int gone = 0;  // eliminated columns (bit mask)
  for (int j = 0; j < d.n; ++j)
    if (!k.present(j) && k.lb[j] != k.ub[j]) gone |= 1 << j;
  std::vector<char> before(static_cast<size_t>(1) << d.n, 0);
  for (int mask = 0; mask < (1 << d.n); ++mask) {
    std::vector<double> x(d.n);
    for (int j = 0; j < d.n; ++j) x[j] = (mask >> j) & 1;
    if (tarvo_test::oracle_feasible(d, x)) before[mask & ~gone] = 1;
  }
  for (int mask = 0; mask < (1 << d.n); ++mask) {
    if (mask & gone) continue;
    std::vector<double> y(d.n);
    bool fixed_ok = true;
    for (int j = 0; j < d.n; ++j) {
      const double v = (mask >> j) & 1;
      y[j] = v;
      if (gone >> j & 1) y[j] = 0.0;
      else if (!k.present(j)) fixed_ok = fixed_ok && v == k.lb[j], y[j] = 0.0;
      else if (k.lb[j] == k.ub[j]) fixed_ok = fixed_ok && v == k.lb[j];
    }
    const bool after = fixed_ok && tarvo_test::oracle_feasible(red, y);
    if ((before[mask] != 0) != after) {
      if (bad) *bad = mask;
      return false;
    }
  }
  return true;
}

inline void expect_same_points(const MipKernel &k, const tarvo_test::DenseMip &d) {
  int bad = -1;
  EXPECT_TRUE(same_points(k, d, &bad)) << "point " << bad;
}

}  // namespace gubtest
