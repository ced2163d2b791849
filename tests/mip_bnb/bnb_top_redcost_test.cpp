// Top reduced-cost fixing between nodes. An incumbent that a step found
// without fixing at the top (a heuristic, a strong-branching trial) lowers
// the improvement target all the same: the loop's step fixes by the root's
// reduced costs against every new target, once per target, and a target the
// root cannot reach settles the search.
#include "bnb_fixture.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/tree/heap.h"

namespace tarvo_test {
namespace {

class TopRedcostTest : public BnbTest {
 protected:
  // min x0 + x1 + x2 + 2 x3 + 4 x4 over binaries with the odd cycle
  // x0 + x1 + x3 + x4 >= 1, x1 + x2 + x3 >= 1, x0 + x2 + x3 >= 1: the root
  // point is x0 = x1 = x2 = 1/2 (objective 1.5, each row's dual 1/2), so x3
  // costs 0.5 and x4 costs 3.5 per unit raised.
  void SetUp() override {
    BnbTest::SetUp();
    std::vector<DenseRow> rows = {{{1, 1, 0, 1, 1}, 'G', 1},
                                  {{0, 1, 1, 1, 0}, 'G', 1},
                                  {{1, 0, 1, 1, 0}, 'G', 1}};
    load(make_dense_mip(5, 0, 1, rows, {1, 1, 1, 2, 4}));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 0);
    plain();
    // Plain branch and bound: neither the rounding before the root nor the
    // fast enumeration settles the model first.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 1);
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0,
                       now, nullptr, msg),
              0);
    bnb_solve(&b_, 1);
    ASSERT_EQ(b_.ip.nint, 5);
    heap_unload(&b_.heap);
    node_destroy_NodePool(&b_.pool);
    node_destroy_BasicPool(&b_.bpool);
    ASSERT_EQ(bnb_init_loop(&b_, 0), 0);
    ASSERT_TRUE(b_.have_root_data);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(b_.ip.iub[k], 1);
  }
  void TearDown() override {
    b_.bnb_status = 0;
    bnb_unload(&b_);
    BnbTest::TearDown();
  }
  // An incumbent of value v, installed as a heuristic would leave it: the
  // target moved, no fixing ran.
  void incumbent(double v, double cutoff) {
    b_.best_obj = v, b_.cutoff = cutoff, b_.bnb_status = BNB_INCUMBENT;
  }
  int ub(int j) const { return b_.ip.iub[b_.ip.intmap[j]]; }

  bnbdata b_{};
  double last_ = 0;
  int has_last_ = 0;
};

TEST_F(TopRedcostTest, EachNewTargetFixesByTheRootsReducedCostsOnce) {
  int ran = 0, settled = 0;
  // No incumbent: nothing to fix against.
  ASSERT_EQ(bnb_top_redcost_step(&b_, &last_, &has_last_, &ran, &settled), 0);
  EXPECT_EQ(ran, 0);
  // Target 3 over the root's 1.5: the gap of 1.5 fixes x4 (3.5), not x3 (0.5).
  incumbent(3, 3);
  ASSERT_EQ(bnb_top_redcost_step(&b_, &last_, &has_last_, &ran, &settled), 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(ub(4), 0);
  EXPECT_EQ(ub(3), 1);
  // The same target again: the fixing does not run twice.
  ASSERT_EQ(bnb_top_redcost_step(&b_, &last_, &has_last_, &ran, &settled), 0);
  EXPECT_EQ(ran, 0);
  // A better incumbent: the gap of 0.3 fixes x3 too; x0..x2 stay free.
  incumbent(2, 1.8);
  ASSERT_EQ(bnb_top_redcost_step(&b_, &last_, &has_last_, &ran, &settled), 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(settled, 0);
  EXPECT_EQ(ub(3), 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ub(j), 1) << j;
}

TEST_F(TopRedcostTest, ATargetBelowTheRootSettlesTheSearch) {
  // A target under the root's bound: no point can reach it, the incumbent
  // is optimal and the global bound rises to it.
  incumbent(1.2, 1.2);
  int ran = 0, settled = 0;
  ASSERT_EQ(bnb_top_redcost_step(&b_, &last_, &has_last_, &ran, &settled), 0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(settled, 1);
  EXPECT_DOUBLE_EQ(b_.best_bound, 1.2);
}

}  // namespace
}  // namespace tarvo_test
