// Steps of the probing paths that take short cuts and must still give what
// the plain form gives: the rounding of implied integer bounds against the
// library's floor and ceiling over a table of values (signs, whole
// numbers, values next to whole numbers, the range where the short cut
// gives way), and the restore of saved integer bounds over more columns
// than one block of its block compares, with bounds moved at the block
// edges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mip/presolve/mip_probe.h"
#include "mip_tighten/tight_fixture.h"

namespace tarvo_test {
namespace {

TEST(ProbeExactSteps, ImpliedBoundRoundingIsTheLibraryFloorAndCeiling) {
  const double big = std::ldexp(1.0, 52);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {
      0.0,       -0.0,       1e-9,  -1e-9,  0.5,       -0.5,       0.9999, -0.9999,
      1.0,       -1.0,       2.5,   -2.5,   4.99995,   -4.99995,   3.0002, -3.0002,
      1e8 + 0.5, -1e8 - 0.5, 1e9,   -1e9,   big - 0.5, -big + 0.5, big,    -big,
      3 * big,   -3 * big,   1e300, -1e300, inf,       -inf};
  for (const double rtol : {0.0, 1e-4}) {
    for (const double v : values) {
      SCOPED_TRACE(testing::Message() << "v " << v << " rtol " << rtol);
      EXPECT_EQ(probe_round_up_bound(v, rtol), std::floor(v + rtol));
      EXPECT_EQ(probe_round_lo_bound(v, rtol), std::ceil(v - rtol));
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(probe_round_up_bound(nan, 1e-4)));
  EXPECT_TRUE(std::isnan(probe_round_lo_bound(nan, 1e-4)));
}

TEST_F(TightTest, RestoreOverSeveralBlocksPutsBackBoundsMovedAtTheBlockEdges) {
  constexpr int n = 150;  // two full blocks of 64 and a part block
  build(make_dense_mip(n, 0, 5, {{std::vector<double>(n, 1.0), 'L', 400}}));
  bnbdata &b = *bnb_;
  const std::vector<int> lo0(b.ip.ilb, b.ip.ilb + b.ip.nint), up0(b.ip.iub, b.ip.iub + b.ip.nint);
  for (const std::vector<int> &moved :
       {std::vector<int>{0}, std::vector<int>{63, 64}, std::vector<int>{127, 128, 149},
        std::vector<int>{149}, std::vector<int>{}}) {
    for (int tomodel = 0; tomodel < 2; ++tomodel) {
      SCOPED_TRACE(testing::Message() << moved.size() << " moved, tomodel " << tomodel);
      int inf = 0;
      for (int j : moved) {
        modification m{};
        m.kind = MOD_INT_UB, m.index = j, m.old_value = 5, m.new_value = 3;
        upperbound_apply(&m, &b, 0, 0, &inf);
        m = modification{};
        m.kind = MOD_INT_LB, m.index = j, m.old_value = 0, m.new_value = 2;
        lowerbound_apply(&m, &b, 0, 0, &inf);
        ASSERT_EQ(ilb(j), 2);
        ASSERT_EQ(iub(j), 3);
      }
      bnb_restore_int_bounds(&b, lo0.data(), up0.data(), nullptr, nullptr, tomodel);
      for (int j = 0; j < n; ++j) {
        EXPECT_EQ(ilb(j), 0) << "column " << j;
        EXPECT_EQ(iub(j), 5) << "column " << j;
      }
      expect_activity_current(0);
    }
  }
}

}  // namespace
}  // namespace tarvo_test
