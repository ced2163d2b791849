// What the top node's cut driver does after its rounds when the node loop
// calls it (report on): the two-value objective cuts, and reduced-cost
// fixing with the root's reduced costs once the rounds added cuts under an
// incumbent. The top-of-tree re-optimisation's call (report off) does
// neither.
#include <gtest/gtest.h>

#include <vector>

#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip_cuts/cut_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

class TopDriverTest : public CutTest {};

TEST_F(TopDriverTest, TwoValueObjectiveCutAfterTheRoundsOnlyWhenReporting) {
  // min 3 x0 + 2 x1 + 2 x2, 3 x0 + 2 x1 + 2 x2 >= 4.5, binaries; incumbent 5
  // without a usable step: a better point needs 3P + 2Q <= 4, whose hull face
  // 2P + Q <= 2 empties the relaxation (4 < 4.5 on it).
  for (const int report : {1, 0}) {
    SCOPED_TRACE(report);
    const DenseMip d = make_dense_mip(3, 0, 1, {{{3, 2, 2}, 'G', 4.5}}, {3, 2, 2});
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
    b_.best_bound = 4.5, b_.bnb_status = 3, b_.best_obj = 5, b_.cutoff = 5;
    b_.obj_unit = 1, b_.obj_step_cut = 0;
    int added = 0, reserve = 0, err = 0, st = 2;
    bnb_add_cuts_top(&b_, &added, &reserve, 50, 0, 3, CUT_LEVEL_OBJ_INTEGRALITY, &err, &st, report);
    EXPECT_EQ(err, 0);
    const auto cuts = pooled_cuts();
    if (report) {
      ASSERT_EQ(cuts.size(), 1u);
      EXPECT_EQ(cuts[0].cls, 10);
      EXPECT_EQ(cuts[0].sense, 'L');
      EXPECT_EQ(cuts[0].coef, (std::vector<double>{2, 1, 1}));
      EXPECT_EQ(cuts[0].rhs, 2.0);
      EXPECT_EQ(added, 1);
      EXPECT_EQ(st, 3);  // the node has nothing better than the incumbent
      expect_pool_valid();
    } else {
      EXPECT_TRUE(cuts.empty());
      EXPECT_EQ(added, 0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(TopDriverTest, ReducedCostFixingAfterTheRoundsAddedCuts) {
  // min -x0 - x1 - x2 - x3 + 5 x4, 3 (x0 + .. + x3) - x4 <= 7, binaries: x4
  // buys capacity too dearly, so the root relaxation sits at -7/3 with x4 at
  // 0 and reduced cost 14/3; against the incumbent -1 that fixes x4 at 0. The
  // rounds file cuts first. Not with report off, nor without an incumbent.
  // (No enumeration: it would find the incumbent itself.)
  struct Case {
    int report;
    bool incumbent;
    double ub4;  // x4's upper bound after the call
  } cases[] = {{1, true, 0}, {0, true, 1}, {1, false, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "report " << c.report << " incumbent " << c.incumbent);
    const DenseMip d =
        make_dense_mip(5, 0, 1, {{{3, 3, 3, 3, -1}, 'L', 7}}, {-1, -1, -1, -1, 5});
    load(d);
    ASSERT_EQ(solve_relaxation(), 2);
    b_.best_bound = b_.relax.obj;
    bnb_setup_ini_data(&b_, b_.iwork, b_.dwork, b_.iwork_len, b_.dwork_len, 1);
    ASSERT_TRUE(b_.have_root_data);
    b_.enum_heumode = 0;
    if (c.incumbent) b_.bnb_status = 3, b_.best_obj = -1, b_.cutoff = -1;
    int added = 0, reserve = 0, err = 0, st = 2;
    const int level = 53246 & ~CUT_LEVEL_OBJ_INTEGRALITY;
    bnb_add_cuts_top(&b_, &added, &reserve, 50, 0, 3, level, &err, &st, c.report);
    EXPECT_EQ(err, 0);
    ASSERT_GT(added, 0);
    EXPECT_EQ(b_.ub[4], c.ub4);
    EXPECT_EQ(b_.ip.iub[b_.ip.intmap[4]], static_cast<int>(c.ub4));
    if (c.ub4 == 0) {
      // The node was solved again on the fixed bound.
      EXPECT_TRUE(st == 1 || st == 2);
      EXPECT_NEAR(b_.relax.x[4], 0.0, 1e-9);
    }
    expect_pool_valid();
    TearDown();
    SetUp();
  }
}

TEST_F(TopDriverTest, ReducedCostFixingAfterTheRoundsOnlyReactivatedPooledCuts) {
  // The model above, incumbent 0 (x4's reduced cost 14/3 against the gap
  // 7/3 fixes it), with only the lattice family on. The pool holds the weak
  // x0 + .. + x3 <= 2.25, made inactive beforehand, which the relaxation
  // point (sum 7/3) violates: the rounds reactivate it and file nothing. The
  // reactivated cut counts as added, so the fixing follows.
  load(make_dense_mip(5, 0, 1, {{{3, 3, 3, 3, -1}, 'L', 7}}, {-1, -1, -1, -1, 5}));
  int filed = 0;
  const int ind[] = {0, 1, 2, 3};
  const double val[] = {1, 1, 1, 1};
  ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, 4, ind, val, 1e-10, 2.25, &filed, 0, nullptr, 0, "CLIQUE"),
            CUT_FILED);
  std::vector<double> zero(5, 0.0);  // slack there: it goes inactive
  std::vector<int> out(16);
  std::vector<cp_cut_slack> work(16);
  ASSERT_EQ(delete_slack_cuts(&ctx_, out.data(), work.data(), nullptr, zero.data(), -1, 1e-6,
                              nullptr, 1),
            1);
  ASSERT_EQ(solve_relaxation(), 2);
  ASSERT_NEAR(b_.relax.obj, -7.0 / 3, 1e-9);
  b_.best_bound = b_.relax.obj;
  bnb_setup_ini_data(&b_, b_.iwork, b_.dwork, b_.iwork_len, b_.dwork_len, 1);
  ASSERT_TRUE(b_.have_root_data);
  b_.enum_heumode = 0;
  b_.bnb_status = 3, b_.best_obj = 0, b_.cutoff = 0;
  int added = 0, reserve = 0, err = 0, st = 2;
  bnb_add_cuts_top(&b_, &added, &reserve, 50, 0, 3, CUT_LEVEL_LATTICE, &err, &st, 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(b_.ub[4], 0.0);
  EXPECT_TRUE(st == 1 || st == 2);
  expect_pool_valid();
}

TEST_F(TopDriverTest, NodeDriversFileTheObjectiveBoundCutWhenNothingElseWasFiled) {
  // min 3x + 6y + 9z over [0, 3]^3 with x + y + z >= 1.5: objective step 3,
  // relaxation 4.5, so the objective-bound cut states 3x + 6y + 9z >= 6. Both
  // drivers below the top file it when their own steps found nothing (only
  // the objective-integrality bit on), and the node is solved again on it.
  for (const bool simple : {false, true}) {
    SCOPED_TRACE(simple ? "simple" : "rounds");
    load(make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'G', 1.5}}, {3, 6, 9}));
    ASSERT_EQ(solve_relaxation(), 2);
    b_.obj_unit = 3, b_.obj_step_cut = 2.999, b_.best_bound = 4.5;
    b_.own_rhs = 2, b_.enum_heumode = 0;
    int added = 0, reserve = 0, err = 0, st = 2;
    const int r = simple ? bnb_add_simple_cuts_tree(&b_, &added, &reserve, 50, 50, 0,
                                                    CUT_LEVEL_OBJ_INTEGRALITY, &err, &st, -1)
                         : bnb_add_cuts_tree(&b_, &added, &reserve, 50, 0, 3,
                                             CUT_LEVEL_OBJ_INTEGRALITY, &err, &st);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(added, 1);
    const auto cuts = pooled_cuts();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0].coef, (std::vector<double>{3, 6, 9}));
    EXPECT_EQ(cuts[0].sense, 'G');
    EXPECT_EQ(cuts[0].rhs, 6.0);
    EXPECT_EQ(b_.obj_cut_ref, 1);
    EXPECT_NEAR(b_.relax.obj, 6.0, 1e-9);
    // The driver grew the search's work arrays for the new row itself.
    const int il = b_.iwork_len, dl = b_.dwork_len;
    EXPECT_EQ(bnb_increase_work(&b_), 0);
    EXPECT_EQ(b_.iwork_len, il);
    EXPECT_EQ(b_.dwork_len, dl);
    TearDown();
    SetUp();
  }
}

TEST_F(TopDriverTest, FullBasisRowsStillLetTheCheapPassRaiseTheObjectiveCut) {
  // The model above: the cheap pass files 3x + 6y + 9z >= 6 at the bound
  // 4.5. Then the bound rises to 6.5 and the stored bases' row limit is
  // reached (the model's row and the cut fill it but one): nothing new may
  // be filed, but the pooled objective cut is raised to 9 and the node
  // solved again on it (the raise itself counts as no filing).
  load(make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'G', 1.5}}, {3, 6, 9}));
  ASSERT_EQ(solve_relaxation(), 2);
  b_.obj_unit = 3, b_.obj_step_cut = 2.999, b_.best_bound = 4.5;
  b_.own_rhs = 2, b_.enum_heumode = 0;
  int added = 0, reserve = 0, err = 0, st = 2;
  ASSERT_EQ(bnb_add_simple_cuts_tree(&b_, &added, &reserve, 50, 50, 0, 53246, &err, &st, -1), 1);
  ASSERT_EQ(b_.obj_cut_ref, 1);
  b_.best_bound = 6.5;
  b_.cut_round = b_.lp.m + 2;
  bnb_add_simple_cuts_tree(&b_, &added, &reserve, 50, 50, 0, 53246, &err, &st, -1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(added, 0);  // raising the cut files nothing
  EXPECT_EQ(cp_num_cuts(model_), 1);
  EXPECT_EQ(pooled_cuts()[0].rhs, 9.0);
  EXPECT_NEAR(b_.relax.obj, 9.0, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
