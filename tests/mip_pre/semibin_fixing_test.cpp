// The dominance fixing of the semi-binary stage on a working record:
// pairs of linked columns (x <= 5 y) and one unlinked parallel column h per
// group, in the group's demand row and a common capacity row. Which pair
// members leave, and at which bound, follows from h's unit cost, the side
// on which h's rows imply its bound, and the binaries' cost.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"
#include "mip/presolve/mip_semibin.h"

namespace {

constexpr int kGroups = 6, kPairCols = 2 * kGroups;

// Columns: the pair columns, their binaries, then the h of each group.
tarvo_test::DenseMip pairs_with_h(double h_cost, double h_lb, double h_ub, double bin_cost) {
  const int n = 2 * kPairCols + kGroups;
  std::vector<tarvo_test::DenseRow> rows;
  std::vector<double> cost(n, 0.0), cap(n, 0.0);
  for (int g = 0; g < kGroups; ++g) {
    std::vector<double> demand(n, 0.0);
    for (int k = 2 * g; k < 2 * g + 2; ++k) {
      std::vector<double> link(n, 0.0);
      link[k] = 1.0, link[kPairCols + k] = -5.0;
      rows.push_back({link, 'L', 0.0});
      demand[k] = cap[k] = 1.0;
      cost[k] = 1.0 + g, cost[kPairCols + k] = bin_cost;
    }
    const int h = 2 * kPairCols + g;
    demand[h] = cap[h] = 1.0, cost[h] = h_cost * (1.0 + g);
    rows.push_back({demand, 'G', 3.5 + g});
  }
  rows.push_back({cap, 'L', 50.0});
  auto d = tarvo_test::make_dense_mip(n, 0, 1, rows, cost);
  for (int k = 0; k < kPairCols; ++k) d.ub[k] = 5.0;
  for (int g = 0; g < kGroups; ++g) d.lb[2 * kPairCols + g] = h_lb, d.ub[2 * kPairCols + g] = h_ub;
  return d;
}

std::vector<bool> pair_types() {
  std::vector<bool> t(2 * kPairCols + kGroups, false);
  for (int k = kPairCols; k < 2 * kPairCols; ++k) t[k] = true;
  return t;
}

TEST(SemibinFixing, DominatedLinkedMembersLeaveAtTheRightBound) {
  struct Case {
    const char *what;
    double h_cost, h_lb, h_ub, bin_cost;
    int fixed_per_group;  // pair members removed in each group
    double at;            // the bound they were fixed at
  } cases[] = {
      {"cheaper h with an open upper side: the dearer pair at 0", 0.5, 0, 1e30, 2, 2, 0.0},
      {"dearer h with an open lower side, free binaries: the cheapest at 5", 3, -1e30, 20, 0, 1,
       5.0},
      {"dearer h, costly binaries: nothing", 3, -1e30, 20, 4, 0, 0.0},
      {"cheaper h whose upper bound binds: nothing", 0.5, 0, 1, 2, 0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MipKernel k(pairs_with_h(c.h_cost, c.h_lb, c.h_ub, c.bin_cost), pair_types());
    for (int i = 0; i < k.m; ++i)
      if (i < 3 * kGroups && i % 3 != 2) k.rowclass[i] = RCLS_VARBOUND;
    const int r = mip_dup_check_semibin_cols(&k.pd, &k.ps);
    EXPECT_EQ(r, c.fixed_per_group > 0 ? 1 : 0);
    for (int g = 0; g < kGroups; ++g) {
      int fixed = 0;
      for (int j = 2 * g; j < 2 * g + 2; ++j) {
        if (k.colcnt[j] >= 0) continue;
        ++fixed;
        EXPECT_EQ(k.lb[j], c.at) << "column " << j;
        EXPECT_EQ(k.ub[j], c.at) << "column " << j;
      }
      EXPECT_EQ(fixed, c.fixed_per_group) << "group " << g;
    }
  }
}

}  // namespace
