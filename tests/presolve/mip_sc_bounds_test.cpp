// Gap values of semicontinuous integer columns read off all-integer
// equality rows.
#include <gtest/gtest.h>

#include <vector>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_reductions.h"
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

// s - 2y >= 0 and s - 10y <= 0 link s in [0, 10] to y; s - 5w1 - 5w2 = 0
// makes s 0 or at least 5, so the lower link becomes s - 5y >= 0.
TEST(MipScGaps, LinkTakesTheLargerGapAsItsRatio) {
  tarvo_test::DenseMip d;
  d.n = 4, d.m = 3;
  d.a = {1, -2, 0, 0, 1, -10, 0, 0, 1, 0, -5, -5};
  d.sense = {'G', 'L', 'E'}, d.rhs = {0, 0, 0};
  d.lb = {0, 0, 0, 0}, d.ub = {10, 1, 1, 1}, d.cost = {0, 0, 0, 0};
  MipKernel k(d, {true, true, true, true});
  std::vector<int> colwork(4 * k.n + 4);
  int st = 0;
  ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &st), 0);
  SClist list{};
  k.pd.sclist = &list;
  mip_refresh_sclist(&k.pd);
  ASSERT_EQ(list.count, 1);
  std::vector<int> L(k.ip.nint);
  int status = -1;
  EXPECT_EQ(mip_int_SC_lj(&k.pd, &k.ps, L.data(), 1e-6, &status), 1);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(L[k.intmap[0]], 5);
  double ay = 0.0;
  for (auto [j, v] : k.row(0))
    if (j == 1) ay = v;
  EXPECT_EQ(ay, -5.0);
  EXPECT_EQ(list.entries[0].ratio, 5.0);
  // Without the list the link row stays.
  MipKernel k2(d, {true, true, true, true});
  ASSERT_EQ(mip_rowclass(&k2.pd, nullptr, &k2.par, &k2.ps, colwork.data(), nullptr, &st), 0);
  EXPECT_EQ(mip_int_SC_lj(&k2.pd, &k2.ps, L.data(), 1e-6, &status), 1);
  EXPECT_EQ(status, 0);
  lpdata_delete_SClist(&list);
}

// Link use: s in [0, 4] is 0 or at least 4 (s >= 4y, s <= 5y), and in
// s + z - 3c1 - 3c2 = 0 with z <= 1 a unit of c1 or c2 is balanced neither
// by s nor by z: both go to 0. In s + z - c1 - 10c2 = 0 with s >= 2y and
// z <= 6, c1 = 1 is balanced by z = 1 with s = 0: nothing is fixed.
TEST(MipScGaps, LinkUseFixesOnlyColumnsNothingCanBalance) {
  struct Case {
    std::vector<double> row;
    double ratio, zub;
    bool fixes;
  } cases[] = {{{1, 0, 1, -3, -3}, 4, 1, true}, {{1, 0, 1, -1, -10}, 2, 6, false}};
  for (const Case &cs : cases) {
    SCOPED_TRACE(cs.fixes ? "balanced by nothing" : "balanced by z");
    tarvo_test::DenseMip d;
    d.n = 5, d.m = 3;
    d.a = {1, -cs.ratio, 0, 0, 0, 1, -5, 0, 0, 0};
    d.a.insert(d.a.end(), cs.row.begin(), cs.row.end());
    d.sense = {'G', 'L', 'E'}, d.rhs = {0, 0, 0};
    d.lb = {0, 0, 0, 0, 0}, d.ub = {4, 1, cs.zub, 1, 1}, d.cost.assign(5, 0.0);
    MipKernel k(d, std::vector<bool>(5, true));
    std::vector<int> colwork(4 * k.n + 4);
    int st = 0;
    ASSERT_EQ(mip_rowclass(&k.pd, nullptr, &k.par, &k.ps, colwork.data(), nullptr, &st), 0);
    SClist list{};
    k.pd.sclist = &list;
    mip_refresh_sclist(&k.pd);
    ASSERT_EQ(list.count, 1);
    std::vector<int> L(k.ip.nint);
    int status = -1;
    mip_int_SC_lj(&k.pd, &k.ps, L.data(), 1e-6, &status);
    EXPECT_EQ(!k.present(3), cs.fixes);
    EXPECT_EQ(!k.present(4), cs.fixes);
    EXPECT_EQ(status >= 1, cs.fixes);
    lpdata_delete_SClist(&list);
  }
}

}  // namespace
