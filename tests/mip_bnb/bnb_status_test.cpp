// Outcomes of whole searches on small models: optimal after branching, an
// integral root, crossing integer bounds, infeasible and unbounded roots, a
// cutoff objective no point can beat, and the model left as it was loaded.
#include <cmath>

#include "bnb_fixture.h"
#include "mip/mip_state.h"

namespace tarvo_test {
namespace {

// max x + y subject to 2x + 2y <= 3, x, y integer in [0, 10].
DenseMip half_box() { return make_dense_mip(2, 0, 10, {{{2, 2}, 'L', 3}}, {1, 1}, -1); }

TEST_F(BnbTest, BranchesToTheIntegerOptimumOfAMaximisation) {
  load(half_box());
  plain();
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.bnb_status, 4);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, 1.0, 1e-9);
  EXPECT_NEAR(r.bound, 1.0, 1e-9);
  EXPECT_GE(r.branches, 1);
  EXPECT_NEAR(r.x[0] + r.x[1], 1.0, 1e-9);
}

TEST_F(BnbTest, IntegralRootEndsWithoutBranching) {
  // min x + y with x + y >= 2: the root vertex is integral.
  load(make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 2}}, {1, 1}));
  bnb_run r = run(1, true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(r.obj, 2.0, 1e-9);
  EXPECT_EQ(r.ltype, 4);
  EXPECT_EQ(r.branches, 0);
  EXPECT_NE(r.log.find("(*SRH)"), std::string::npos) << r.log;
}

TEST_F(BnbTest, CrossingIntegerBoundsAreInfeasibleWithoutASolve) {
  DenseMip d = make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 1}}, {1, 1});
  d.lb[0] = 2.5;
  d.ub[0] = 2.7;
  load(d);
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.bnb_status, 2);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(r.lp_solves, 0);
  EXPECT_EQ(model_->lb[0], 2.5);
  EXPECT_EQ(model_->ub[0], 2.7);
}

TEST_F(BnbTest, InfeasibleRootEndsInfeasibleWithoutError) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'G', 3}}, {1, 1}));
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE);
}

TEST_F(BnbTest, UnboundedRootGivesAnInfiniteBoundBySense) {
  for (int sense : {1, -1}) {
    if (sense == -1) {  // a fresh model for the second sense
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TOPOPT, 2);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_REOPT, 2);
    }
    load(make_dense_mip(2, 0, 1e30, {{{1, -1}, 'L', 1}}, {-1.0 * sense, 0}, sense));
    bnb_run r = run();
    EXPECT_EQ(r.rc, 0) << sense;
    EXPECT_EQ(r.bnb_status, 1) << sense;
    EXPECT_EQ(r.mip_status, ZQ_STATUS_UNBOUNDED) << sense;
    EXPECT_EQ(r.bound, -sense * 1e30) << sense;
  }
}

TEST_F(BnbTest, CutoffObjectiveNoPointBeatsIsInfeasible) {
  // min x + y, x + y >= 1.5: the optimum is 2; a cutoff of 1 excludes it.
  load(make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 1.5}}, {1, 1}));
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 1.0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 5);
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE);
}

TEST_F(BnbTest, SearchLeavesBoundsAndToleranceAsLoaded) {
  DenseMip d = make_dense_mip(3, 0, 4, {{{2, 3, 4}, 'L', 9.5}, {{1, 1, 0}, 'G', 1.2}}, {3, 4, 5}, -1);
  d.ub[2] = 3.4;  // rounded to 3 during the search
  load(d);
  double feastol = 0;
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_INTTOL, 1e-5);
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &feastol);
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_OPTIMAL);
  double after = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &after);
  EXPECT_EQ(after, feastol);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(model_->lb[j], d.lb[j]) << j;
    EXPECT_EQ(model_->ub[j], d.ub[j]) << j;
  }
  EXPECT_EQ(model_->SplexPam_->inMIP, 0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// max x1 + x2 + x3 over binaries, every pair at most 1: the root is
// fractional (1.5) and the three rows are set-packing rows.
TEST_F(BnbTest, SetPackingRowsAreCountedAndLogged) {
  load(make_dense_mip(3, 0, 1,
                      {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}},
                      {1, 1, 1}, -1));
  bnb_run r = run(3, true);
  EXPECT_EQ(r.rc, 0);
  EXPECT_NEAR(r.obj, 1.0, 1e-9);
  int gub = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_GUB_CONS, &gub), 0);
  EXPECT_EQ(gub, 3);
  EXPECT_NE(r.log.find("Constraints stat:"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(" GUB constraints           :3"), std::string::npos) << r.log;
}

TEST_F(BnbTest, IntegralRootNotBeatingTheCutoffObjectiveIsInfeasible) {
  // min x + y, x + y >= 2: the integral root (2) does not beat a cutoff of 1.
  load(make_dense_mip(2, 0, 5, {{{1, 1}, 'G', 2}}, {1, 1}));
  ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, 1.0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, 1);
  bnb_run r = run();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.bnb_status, 2);
  EXPECT_EQ(r.mip_status, ZQ_STATUS_INFEASIBLE);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

TEST_F(BnbTest, RootCutsLeaveTheModelWithTheSearch) {
  load(half_box());
  for (int pass = 0; pass < 2; ++pass) {
    bnb_run r = run();
    EXPECT_EQ(r.rc, 0) << pass;
    EXPECT_NEAR(r.obj, 1.0, 1e-9) << pass;
    EXPECT_EQ(model_->ncons, 1) << pass;
    EXPECT_EQ(model_->mip->cutpool, nullptr) << pass;
  }
}

}  // namespace
}  // namespace tarvo_test
