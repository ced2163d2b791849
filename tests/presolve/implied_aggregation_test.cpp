// Aggregation through implied equalities appended after the model's rows.
#include <gtest/gtest.h>

#include "common/mip_fixture.h"

using tarvo_test::DenseRow;

namespace {

// Turns the last e rows of k into appended implied equalities: the model
// keeps m - e rows, the column-wise copy forgets the appended ones.
void append_rows(MipKernel &k, int e) {
  const int m = k.m - e;
  lmat *ac = k.lp.acol;
  for (int j = 0; j < k.n; ++j)
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->indices[p] >= m && ac->values[p] != 0.0) {
        ac->values[p] = 0.0;
        --k.colcnt[j];
        --k.ps.nnzA;
      }
  k.lp.m = m;
  k.m = m;
  k.ps.ncons = m;
}

int run(MipKernel &k, int e) {
  std::vector<int> marks(2 * k.n);
  return mip_elim_impli_cons(&k.pd, &k.lp, &k.ip, k.lb.data(), k.ub.data(), k.cost.data(),
                             k.rhs.data(), k.colcnt.data(), marks.data(), nullptr, &k.par,
                             k.stack(), &k.ps, e);
}

TEST(ImpliedAggregation, RedundantBoundsOfTheEliminatedColumn) {
  // x_c = 2 x_w - 1 with x_c in [0, 10]: x_w in [0, 3] is tightened by c's
  // bounds (refused); x_w in [1, 5] is not (accepted).
  for (double wlb : {0.0, 1.0}) {
    auto d = tarvo_test::make_dense_mip(
        4, 0, 10,
        {DenseRow{{1, 0, 1, 0}, 'L', 12}, DenseRow{{1, 1, 0, -1}, 'G', 0},
         DenseRow{{-1, 2, 0, 0}, 'E', 1}},
        {1, -1, -1, 0});
    d.lb[1] = wlb, d.ub[1] = wlb == 0 ? 3 : 5;
    d.ub[2] = 4, d.ub[3] = 4;
    MipKernel k(d, {true, true, true, true}, 16);
    const auto opt = tarvo_test::oracle_optimum(d);
    append_rows(k, 1);
    const int r = run(k, 1);
    if (wlb == 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(k.colcnt[0], 2);
      continue;
    }
    EXPECT_EQ(r, 1);
    EXPECT_LT(k.colcnt[0], 0);
    EXPECT_EQ(k.colcnt[1], 2);  // w took c's place in row 0 (fill) and merged in row 1
    EXPECT_EQ(check_arow_nnz(&k.pd, "implied"), 0);
    EXPECT_EQ(k.rowtype[2], -1);
    expect_replay(k, opt);
  }
}

TEST(ImpliedAggregation, SharedColumnsGoInSeparatePasses) {
  // x_0 = x_2 and x_1 = x_2 share w = x_2.
  auto d = tarvo_test::make_dense_mip(
      3, 0, 3,
      {DenseRow{{1, 1, 1}, 'L', 5}, DenseRow{{-1, 0, 1}, 'E', 0}, DenseRow{{0, -1, 1}, 'E', 0}},
      {-1, -1, 0});
  MipKernel k(d, {true, true, true}, 16);
  const auto opt = tarvo_test::oracle_optimum(d);
  append_rows(k, 2);
  EXPECT_EQ(run(k, 2), 1);
  EXPECT_LT(k.colcnt[0], 0);
  EXPECT_LT(k.colcnt[1], 0);
  EXPECT_EQ(check_arow_nnz(&k.pd, "implied"), 0);
  expect_replay(k, opt);
}

}  // namespace
