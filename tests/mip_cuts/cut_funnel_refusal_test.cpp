// A one-term cut whose bound the model refuses (the column is semicontinuous
// in the model, which takes no plain bound edits) is not reported as an
// applied bound: the search's bounds stay, nothing is counted as fixed.
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

class FunnelRefusalTest : public CutTest {};

TEST_F(FunnelRefusalTest, ABoundTheModelRefusesIsNotApplied) {
  load(make_dense_mip(3, 0, 4, {{{1, 1, 1}, 'L', 6}}));
  const int col = 0;
  const double lo = 1, up = 4;
  ASSERT_EQ(ZQloadSemiContData(model_, 1, &col, &lo, &up), 0);
  const int k = b_.ip.intmap[0];
  ASSERT_GE(k, 0);
  const int iub = b_.ip.iub[k];
  std::vector<double> row_rhs(b_.lp.m, 6.0);
  // Direct: 0, not 1.
  EXPECT_EQ(cut_apply_int_bound(&ctx_, 0, true, 2, row_rhs.data()), 0);
  EXPECT_EQ(b_.ub[0], 4.0);
  EXPECT_EQ(ctx_.fixed_int_count, 0);
  // Through the funnel: a one-term cut on the column files nothing and moves nothing.
  int filed = 0;
  const int ind[] = {0};
  const double val[] = {1};
  EXPECT_EQ(bnb_add_cut(&ctx_, 100, 1, 1, ind, val, b_.zero_tol, 2, &filed, 0, row_rhs.data(), 0,
                        "GUB"),
            CUT_NOTHING);
  EXPECT_EQ(b_.ub[0], 4.0);
  EXPECT_EQ(ctx_.fixed_int_count, 0);
  EXPECT_EQ(row_rhs[0], 6.0);
  double ub = 0;
  ZQgetUpperBoundj(model_, 0, &ub);
  EXPECT_EQ(ub, 4.0);
  // The search's integer bound follows its column bound.
  EXPECT_EQ(b_.ip.iub[k], iub);
}

}  // namespace
}  // namespace tarvo_test
