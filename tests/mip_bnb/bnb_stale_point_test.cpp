// The stale-point guard of the node outcome: a relaxation point that breaks
// the node's integer bounds (left behind by bounds moved after the last
// solve) is solved again, the second time with the bounds written into the
// working model, and is never taken as integral.
#include <algorithm>
#include <vector>

#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata_activity.h"

namespace tarvo_test {
namespace {

class BnbStalePointTest : public BnbTest {
 protected:
  void SetUp() override {
    BnbTest::SetUp();
    // x0 binary, x1 integer in [0, 10], x2 continuous in [0, 10].
    DenseMip d = make_dense_mip(3, 0, 10, {{{1, 1, 1}, 'L', 15}}, {1, 2, 3});
    d.ub[0] = 1;
    load(d);
    const char types[] = "IIC";
    ASSERT_EQ(ZQloadVarType(model_, types), 0);
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
    saved_x_ = b_.relax.x;
  }
  void TearDown() override {
    b_.relax.x = saved_x_;
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  int pos(int j) const {
    const int *first = b_.ip.intlist, *end = first + b_.ip.nint;
    return static_cast<int>(std::find(first, end, j) - first);
  }
  // Moves an integer bound the way a cut pass does: in the search record
  // only, the working model still holds the old one.
  void move_bounds(int j, int lo, int up) {
    const int k = pos(j);
    b_.ip.ilb[k] = lo, b_.ip.iub[k] = up;
    b_.lb[j] = lo, b_.ub[j] = up;
  }
  bnbdata b_{};
  char msg_[1024];
  double *saved_x_ = nullptr;
};

TEST_F(BnbStalePointTest, CountsIntegerColumnsThePointBreaks) {
  struct Case {
    int j, lo, up;        // moved bounds of an integer column
    std::vector<double> x;
    int stale;
  };
  const std::vector<Case> cases = {
      {0, 1, 1, {0.5, 3, 2.5}, 1},   // fixed at 1, point at 0.5
      {0, 1, 1, {0.0, 3, 2.5}, 1},   // fixed at 1, point integral at 0
      {1, 4, 10, {1.0, 3, 2.5}, 1},  // below a raised lower bound
      {1, 0, 2, {1.0, 3, 2.5}, 1},   // above a lowered upper bound
      {1, 2, 6, {1.0, 3.5, 20}, 0},  // fractional inside: branching's business; continuous ignored
      {0, 1, 1, {1.0, 3, 2.5}, 0},   // at the fixed value
  };
  for (const Case &c : cases) {
    move_bounds(0, 0, 1), move_bounds(1, 0, 10);
    move_bounds(c.j, c.lo, c.up);
    EXPECT_EQ(bnb_stale_int_columns(&b_, c.x.data()), c.stale) << c.j << " " << c.x[c.j];
  }
}

TEST_F(BnbStalePointTest, StalePointIsSolvedAgainThenBoundsAreWrittenThenItIsNotTrusted) {
  std::vector<double> x = {0.5, 3, 2.5};
  b_.relax.x = x.data();
  move_bounds(0, 1, 1);
  ASSERT_EQ(model_->lb[0], 0.0);
  int tries = 0;
  EXPECT_EQ(bnb_stale_point_step(&b_, 1, 0, &tries), -1);
  EXPECT_EQ(model_->lb[0], 0.0);  // the first re-solve flushes the queues only
  EXPECT_EQ(bnb_stale_point_step(&b_, 1, 0, &tries), -1);
  EXPECT_EQ(model_->lb[0], 1.0);  // the second writes every integer bound
  EXPECT_EQ(model_->ub[0], 1.0);
  EXPECT_EQ(model_->lb[1], 0.0);
  EXPECT_EQ(model_->ub[1], 10.0);
  // Still stale: an integral-looking point is left undecided, a fractional
  // one may still branch.
  EXPECT_EQ(bnb_stale_point_step(&b_, 1, 0, &tries), 1);
  EXPECT_EQ(bnb_stale_point_step(&b_, 1, 2, &tries), 0);
  // A point that keeps the bounds passes at once.
  x[0] = 1.0;
  int fresh = 0;
  EXPECT_EQ(bnb_stale_point_step(&b_, 0, 0, &fresh), 0);
  EXPECT_EQ(fresh, 0);
}

// A fixing at the node that hits a fractional column (x0 fixed at 1 while
// the point has 0.5): the node branches on the candidates left (x1 at 3.5)
// unless that left none or near-integral candidates remain behind them;
// a value outside a moved bound of a free column is solved again anyway.
TEST_F(BnbStalePointTest, FixedFractionalColumnLeavesTheListAndTheNodeBranchesOnTheRest) {
  std::vector<double> x = {0.5, 3.5, 2.5};
  b_.relax.x = x.data();
  move_bounds(0, 1, 1);
  struct Case {
    int nfrac, c, e, step;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, 0},   // x1 is left: branch on it
      {1, 0, 1, -1},  // a near-integral candidate remains: solve again
      {0, 0, 0, -1},  // the list emptied: solve again
      {1, 1, 0, 0},   // few weakly fractional ones stay candidates
  };
  for (const Case &c : cases) {
    int tries = 0;
    EXPECT_EQ(bnb_stale_point_step(&b_, 1, c.nfrac, &tries, c.c, c.e), c.step)
        << c.nfrac << " " << c.c << " " << c.e;
  }
  move_bounds(1, 4, 10);  // x1 at 3.5 now lies below its lower bound
  int tries = 0;
  EXPECT_EQ(bnb_stale_point_step(&b_, 1, 1, &tries, 0, 0), -1);
}

TEST(BnbFixedFractionalResolve, SolvesAgainWhenTheListEmptiesOrNearIntegralOnesRemain) {
  struct Case {
    int nfixfrac, nfrac, c, e;
    bool resolve;
  };
  const Case cases[] = {
      {0, 0, 0, 3, false},  // nothing was fixed: no re-solve
      {1, 4, 0, 0, false},  {1, 0, 0, 0, true}, {2, 3, 1, 2, true},
      {1, 12, 6, 0, true},   // six weakly fractional of twelve join the near-integral part
      {1, 6, 6, 0, false},   // all weakly fractional: they stay candidates
      {1, 11, 5, 0, false},  // five weak ones are too few to move
  };
  for (const Case &c : cases)
    EXPECT_EQ(bnb_fixed_fractional_resolve(c.nfixfrac, c.nfrac, c.c, c.e), c.resolve)
        << c.nfixfrac << " " << c.nfrac << " " << c.c << " " << c.e;
}

// The node cut loop on a point that looks integral but leaves a fixed
// column at a fractional value: before it gives the node up it writes the
// integer bounds into the working model and solves again. Here both binaries
// of max y0 + y1, 2 y0 + 2 y1 = 3 are fixed at 1 in the integer bounds only
// (the root point has one of them at 0.5, which no rounding mends), so the
// node holds no point: it must end infeasible, not undecided (at the top
// node of a search an undecided node ends it with error 2015).
TEST_F(BnbTest, CutLoopWritesTheBoundsOfAFixedFractionalColumnAndFindsTheNodeEmpty) {
  ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 1, {{{2, 2}, 'E', 3}}, {1, 1}, -1)), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, 0);
  plain();
  bnbdata b{};
  ASSERT_NO_FATAL_FAILURE(load_to_root(b));
  for (int k = 0; k < b.ip.nint; ++k) {
    const int j = b.ip.intlist[k];
    lpdata_update_row_lbound(&b.lp, j, b.ip.ilb[k], 1);
    b.ip.ilb[k] = 1;
  }
  int status = 0;
  bnb_optimizeLP(&b, &status, 4, -1e30, 0);
  ASSERT_TRUE(status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL) << status;
  ASSERT_EQ(solution_load(&b.relax, &b, 1, nullptr), 0);
  ASSERT_EQ(bnb_stale_int_columns(&b, b.relax.x), 1);
  node_cut_out out{};
  EXPECT_EQ(check_sol_add_cuts(&b, 1, &status, &out, -1, 0, -1), 0);
  EXPECT_EQ(status, RLX_INFEASIBLE);
  EXPECT_EQ(model_->lb[0], 1.0);
  EXPECT_EQ(model_->lb[1], 1.0);
  bnb_unload(&b);
}

}  // namespace
}  // namespace tarvo_test
