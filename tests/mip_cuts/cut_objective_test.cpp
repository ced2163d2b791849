// The objective-bound cut: rounding of the level onto the objective's step,
// filing at the rounded level, raising it with the bound, and the cases that
// make no cut.
#include <algorithm>
#include <tuple>

#include "mip/bnb/bnb_services.h"
#include "mip_cuts/cut_fixture.h"

namespace tarvo_test {
namespace {

TEST(ObjectiveLevel, RoundsUpToTheStepUnlessWithinHalfAPercent) {
  const struct {
    double t, s, level;
  } cases[] = {{10.2, 3, 12}, {12.01, 3, 12}, {12.02, 3, 15}, {12, 3, 12},
               {-4.5, 3, -3}, {0.5, 0.25, 0.5}};
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(cut_objective_round(c.t, c.s, 1e-6), c.level) << c.t;
}

class ObjectiveCutTest : public CutTest {
 protected:
  // Objective 3x + 6y + 9z over [0, 3]^3 with one row x + y + z >= 1.
  void load_step_model(int sense) {
    std::vector<double> c{3, 6, 9};
    if (sense < 0)
      for (double &v : c) v = -v;
    load(make_dense_mip(3, 0, 3, {{{1, 1, 1}, 'G', 1}}, c, sense));
    b_.obj_unit = 3;
    b_.obj_step_cut = 2.999;
  }
  int add(int mode, double bound, int *result) {
    b_.best_bound = bound;
    return bnb_add_objcut(&ctx_, mode, 0, &budget_, &filed_, nullptr, nullptr, 57342, 0, result);
  }
  int budget_ = 10, filed_ = 0;
};

TEST_F(ObjectiveCutTest, FilesAtTheRoundedLevelAndRaisesItWithTheBound) {
  load_step_model(1);
  int res = -1;
  ASSERT_EQ(add(2, 10.2, &res), 0);
  ASSERT_EQ(res, 2);
  auto cuts = pooled_cuts();
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{3, 6, 9}));
  EXPECT_EQ(cuts[0].sense, 'G');
  EXPECT_EQ(cuts[0].rhs, 12.0);
  EXPECT_EQ(cuts[0].cls, 10);
  EXPECT_EQ(cuts[0].flags & 0x80, 0x80);  // untouchable
  EXPECT_EQ(b_.obj_cut_ref, 1);
  EXPECT_EQ(b_.obj_cut_level, 12.0);
  ASSERT_EQ(add(0, 12.01, &res), 0);
  EXPECT_EQ(res, 0);  // still 12
  ASSERT_EQ(add(0, 12.02, &res), 0);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(pooled_cuts()[0].rhs, 15.0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

TEST_F(ObjectiveCutTest, ALaterModeTwoCallOnItsOwnContextRaisesTheFiledCut) {
  // As the node bound service calls it: every call on a fresh context. The
  // second finds the cut of the first and raises its level.
  load_step_model(1);
  int res = -1;
  for (const auto &[bound, want_res, level] : {std::tuple{10.2, 2, 12.0}, {12.02, 1, 15.0}}) {
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    b_.best_bound = bound;
    ASSERT_EQ(bnb_add_objcut(&ctx, 2, 0, &budget_, &filed_, nullptr, nullptr, 57342, 0, &res), 0);
    EXPECT_EQ(res, want_res) << bound;
    EXPECT_EQ(cp_num_cuts(model_), 1);
    EXPECT_EQ(pooled_cuts()[0].rhs, level);
    EXPECT_EQ(b_.obj_cut_level, level);
    EXPECT_EQ(b_.obj_cut_ref, 1);
  }
}

TEST_F(ObjectiveCutTest, GlobalBoundUpdateRaisesThePooledCutWhenAsked) {
  // A pooled cut at 12; the search's bound rises past 12.02 twice, first
  // without and then with the objective-cut switch of the update.
  load_step_model(1);
  int res = -1;
  ASSERT_EQ(add(2, 10.2, &res), 0);
  ASSERT_EQ(res, 2);
  const struct {
    int add_objcut;
    double bound, rhs, best_bound;
  } steps[] = {{0, 12.02, 12, 12.02}, {1, 12.03, 15, 15}};
  for (const auto &st : steps) {
    ASSERT_EQ(bnb_update_global_bound(&b_, nullptr, st.add_objcut, 0, 4, st.bound, -1.0), 0);
    EXPECT_EQ(pooled_cuts()[0].rhs, st.rhs) << st.add_objcut;
    EXPECT_EQ(b_.obj_cut_level, st.rhs) << st.add_objcut;
    // The bound moves onto the cut's level: no point below 15 is attainable.
    EXPECT_EQ(b_.best_bound, st.best_bound) << st.add_objcut;
  }
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

TEST_F(ObjectiveCutTest, FilingOrRaisingTheCutGrowsTheWorkArraysToTheRows) {
  // The search lends its work arrays to routines sized by the rows and the
  // pooled cuts; after the cut is filed, and after it is raised, they fit.
  load_step_model(1);
  int res = -1;
  for (const auto &[mode, bound, want] : {std::tuple{2, 10.2, 2}, {0, 12.02, 1}}) {
    b_.iwork_len = b_.dwork_len = 0;
    ASSERT_EQ(add(mode, bound, &res), 0);
    ASSERT_EQ(res, want);
    const int rows = b_.lp.m + cp_num_cuts(model_);
    EXPECT_GE(b_.iwork_len, rows) << bound;
    EXPECT_GE(b_.dwork_len, rows) << bound;
  }
}

TEST_F(ObjectiveCutTest, NodeRoundsThatReactivatePooledCutsAskForNoObjectiveCut) {
  // min 3 (x0 + ... + x4) over binaries with x0 + ... + x4 >= 1.5 (step 3,
  // bound 4.5: the objective-bound cut would ask for 6). The pool holds
  // x0 + x1 <= 1, inactive. A node's rounds (no separating family on) that
  // reactivate it have added a cut, so no objective cut follows; with a
  // point that keeps it, the objective cut is filed.
  const struct {
    double x1;
    bool objective_cut;
  } cases[] = {{0.5, false}, {0.0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x1);
    load(make_dense_mip(5, 0, 1, {{{1, 1, 1, 1, 1}, 'G', 1.5}}, {3, 3, 3, 3, 3}), "BBBBB");
    ASSERT_EQ(solve_relaxation(), 2);
    b_.obj_unit = 3, b_.obj_step_cut = 2.999, b_.best_bound = 4.5, b_.own_rhs = 3;
    b_.enum_heumode = 0;  // no enumeration at the node
    int filed = 0;
    const int ind[] = {0, 1};
    const double val[] = {1, 1};
    ASSERT_EQ(bnb_add_cut(&ctx_, 10, 1, 2, ind, val, 1e-10, 1, &filed, 0, nullptr, 0, "CLIQUE"),
              CUT_FILED);
    std::vector<double> zero(5, 0.0);  // the cut is slack there: it goes inactive
    std::vector<int> out(16);
    std::vector<cp_cut_slack> work(16);
    ASSERT_EQ(delete_slack_cuts(&ctx_, out.data(), work.data(), nullptr, zero.data(), -1, 1e-6,
                                nullptr, 1),
              1);
    const double x[] = {1, c.x1, 0.5 - c.x1, 0, 0};
    std::copy(x, x + 5, b_.relax.x);
    int added = 0, reserve = 0, err = 0, st = 2;
    bnb_add_cuts_tree(&b_, &added, &reserve, 100, 0, 5, CUT_LEVEL_OBJ_INTEGRALITY, &err, &st);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(b_.obj_cut_ref > 0, c.objective_cut);
    EXPECT_EQ(cp_num_cuts(model_), c.objective_cut ? 2 : 1);
    EXPECT_EQ(added, 1);  // the reactivated cut, or the objective cut
    TearDown();
    SetUp();
  }
}

TEST_F(ObjectiveCutTest, MaximisationEntersWithNegatedCosts) {
  load_step_model(-1);  // max -3x - 6y - 9z
  int res = -1;
  ASSERT_EQ(add(2, 10.2, &res), 0);
  ASSERT_EQ(res, 2);
  const auto cuts = pooled_cuts();
  EXPECT_EQ(cuts[0].coef, (std::vector<double>{3, 6, 9}));
  EXPECT_EQ(cuts[0].rhs, 12.0);
}

TEST_F(ObjectiveCutTest, NoCutWithoutBudgetOrWithinAStepOfTheCutoff) {
  load_step_model(1);
  int res = -1;
  budget_ = 0;
  EXPECT_EQ(add(2, 10.2, &res), 0);
  EXPECT_EQ(res, 0);
  budget_ = 10;
  b_.cutoff = 13.5;  // the rounded level 12 lies within one step
  EXPECT_EQ(add(2, 10.2, &res), 0);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(cp_num_cuts(model_), 0);
}

TEST_F(ObjectiveCutTest, DeletingCutsBeforeItRenumbersTheReference) {
  load_step_model(1);
  int filed = 0, res = 0;
  const int ind[] = {0, 1};
  const double val[] = {1, 1};
  bnb_add_cut(&ctx_, 10, 1, 2, ind, val, 1e-10, 5, &filed, 0, nullptr, 1, "GMRY");
  bnb_add_cut(&ctx_, 10, 1, 2, ind, val, 1e-10, 4, &filed, 0, nullptr, 0, "COV");
  ASSERT_EQ(add(2, 10.2, &res), 0);
  ASSERT_EQ(b_.obj_cut_ref, 3);
  EXPECT_EQ(ctx_.basis_cut_count, 1);
  const int gone[] = {0};
  EXPECT_EQ(cut_delete_list(&ctx_, 1, gone), 1);
  EXPECT_EQ(b_.obj_cut_ref, 2);
  EXPECT_EQ(ctx_.basis_cut_count, 0);
  EXPECT_EQ(ctx_.basis_cut_nnz, 0);
  EXPECT_EQ(pooled_cuts()[1].rhs, 12.0);
  // Deleting the objective cut itself clears the reference and its flag.
  int buf[4];
  delete_cuts(&ctx_, 1, buf);
  EXPECT_EQ(b_.obj_cut_ref, 0);
  EXPECT_EQ(b_.obj_cut_flags & 2, 0);
  EXPECT_EQ(cp_num_cuts(model_), 1);
}

}  // namespace
}  // namespace tarvo_test
