// Gap values of semicontinuous integer columns read off all-integer
// equality rows.
#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_sc_bounds.h"

namespace {

struct Gaps {
  int found = -1, status = -1;
  std::vector<int> L;
};

Gaps run(const tarvo_test::DenseMip &d, std::vector<bool> is_int) {
  MipKernel k(d, is_int);
  for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
  Gaps g;
  g.L.assign(k.n, -99);
  g.found = mip_int_SC_lj(&k.pd, &k.ps, g.L.data(), 1e-6, &g.status);
  g.L.resize(k.ip.nint);
  return g;
}

TEST(MipScGaps, EqualityRowGivesGaps) {
  // x + y - 5w = 0, x, y in [0, 3], w in [0, 2]: x, y are 0 or >= 2, w 0 or >= 1.
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {{{1, 1, -5}, 'E', 0}});
  d.ub[2] = 2;
  const Gaps g = run(d, {true, true, true});
  EXPECT_EQ(g.found, 1);
  EXPECT_EQ(g.L, (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(g.status, 0);
}

TEST(MipScGaps, NoGapWithoutTheConditions) {
  auto d = tarvo_test::make_dense_mip(3, 0, 3, {{{1, 1, -5}, 'E', 0}});
  d.ub[2] = 2;
  // A continuous column in the row: nothing.
  Gaps g = run(d, {true, true, false});
  EXPECT_EQ(g.found, 0);
  // 0-1 columns (bounds differing by at most 1) never get a gap.
  auto b = tarvo_test::make_dense_mip(3, 0, 1, {{{1, 1, -2}, 'E', 0}});
  g = run(b, {true, true, true});
  EXPECT_EQ(g.found, 0);
  EXPECT_EQ(g.L, (std::vector<int>{0, 0, 0}));
  // No integer column at all.
  g = run(d, {false, false, false});
  EXPECT_EQ(g.found, 0);
}

}  // namespace
