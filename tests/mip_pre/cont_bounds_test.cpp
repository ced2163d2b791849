// Implied bounds of continuous columns in the simple stage: meeting bounds
// fix the column, crossing ones prove infeasibility, a column in a
// variable-bound row keeps a moderate implied bound, others keep theirs.
#include <gtest/gtest.h>

#include "mip/presolve/mip_bound_drivers.h"
#include "mip/presolve/mip_cont_bounds.h"
#include "common/mip_fixture.h"

namespace {

using tarvo_test::make_dense_mip;

TEST(ContImpliedBounds, FixingInfeasibilityAndKeptBounds) {
  struct Case {
    const char *what;
    tarvo_test::DenseMip d;
    std::vector<bool> ints;
    int result;
    bool x0_removed;
    double ub0;  // upper bound of x0 afterwards (when kept)
  };
  const double inf = 1e30;
  auto with_ub = [](tarvo_test::DenseMip d, double ub0) {
    d.ub[0] = ub0;
    return d;
  };
  auto x1_fixed = [](tarvo_test::DenseMip d) {
    d.ub[1] = 0;
    return d;
  };
  const Case cases[] = {
      // x0 + x1 >= 6 and x0 + x1 <= 6 with x1 fixed at 0: x0 = 6.
      {"implied bounds meet",
       x1_fixed(make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 6}, {{1, 1}, 'L', 6}, {{1, -1}, 'L', 9}})),
       {false, true},
       1,
       true,
       0},
      {"implied bounds cross",
       make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 30}, {{1, -1}, 'L', 0}}),
       {false, true},
       -1,
       false,
       0},
      // x0 - 10 y <= 0 with y binary: a variable upper bound; x0's infinite
      // upper bound becomes 10.
      {"variable upper bound row",
       with_ub(make_dense_mip(2, 0, 1, {{{1, -10}, 'L', 0}, {{1, 1}, 'G', 1}}), inf),
       {false, true},
       1,
       false,
       10},
      // The same bound implied by an ordinary row is not kept.
      {"ordinary row",
       with_ub(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 10}}), inf),
       {false, false},
       0,
       false,
       inf},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    const int r = mip_cont_implied_bounds(&k.pd, &k.ps);
    if (c.result < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(k.colcnt[0] < 0, c.x0_removed);
    if (!c.x0_removed) {
      EXPECT_EQ(k.ub[0], c.ub0);
    }
  }
}

}  // namespace

namespace {

// The cheap bound tightening between full runs: integer columns whose
// rounded implied bounds meet are removed (the full run's integer sweep
// is the only other place that does it), crossing integer bounds prove
// infeasibility, and a continuous column whose tighter bound the last
// full run gave back waits for the next full run.
TEST(OnlyNewBoundTightening, IntegerFixingsInfeasibilityAndMarkedColumns) {
  struct Case {
    const char *what;
    tarvo_test::DenseMip d;
    std::vector<bool> ints;
    bool mark_x0;       // x0 marked as given back by the last full run
    int result;
    std::vector<bool> removed;
  };
  auto x1_fixed = [](tarvo_test::DenseMip d) {
    d.ub[1] = 0;
    return d;
  };
  const Case cases[] = {
      // x0 + x1 <= 3 and x0 - x1 >= 3 over integers on [0, 10]: x0 = 3, x1 = 0.
      {"integer bounds meet",
       tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'L', 3}, {{1, -1}, 'G', 3}}),
       {true, true},
       false,
       1,
       {true, true}},
      {"integer bounds cross",
       tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 30}, {{1, -1}, 'L', 0}}),
       {true, true},
       false,
       -1,
       {}},
      // x0 + x1 = 6 (two rows) with x1 fixed at 0: continuous x0 = 6, and
      // the rows it leaves, singletons of x1, take x1 with them ...
      {"continuous bounds meet",
       x1_fixed(tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 6}, {{1, 1}, 'L', 6}})),
       {false, true},
       false,
       1,
       {true, true}},
      // ... unless the last full run gave a tighter bound of x0 back.
      {"marked continuous column",
       x1_fixed(tarvo_test::make_dense_mip(2, 0, 10, {{{1, 1}, 'G', 6}, {{1, 1}, 'L', 6}})),
       {false, true},
       true,
       0,
       {false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(c.d, c.ints, 16);
    for (int i = 0; i < k.m; ++i) k.rowclass[i] = static_cast<char>(k.cls(i));
    bt_state st;
    st.newbnd.assign(static_cast<size_t>(k.n), 0);
    st.newbnd[0] = c.mark_x0 ? 1 : 0;
    std::vector<double> work;
    const int r = bound_tighing_only_new(&k.pd, &k.ps, work, &st);
    if (c.result < 0) {
      EXPECT_LT(r, 0);
      continue;
    }
    EXPECT_EQ(r, c.result);
    for (int j = 0; j < k.n; ++j) EXPECT_EQ(k.colcnt[j] < 0, c.removed[j]) << "column " << j;
  }
}

}  // namespace
