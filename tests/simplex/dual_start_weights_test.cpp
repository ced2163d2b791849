// The dual's start basis and row weights: the crash that pivots column
// singletons into equality rows and free singletons into their rows, the
// weight rule chosen from the pricing parameter, the weight updates of each
// rule and the exact steepest-edge weights of a start from a non-slack basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/model.h"
#include "simplex/dual.h"
#include "tarvo.h"

namespace {

class DualStart : public ::testing::Test {
 protected:
  void TearDown() override {
    if (w_) {
      lu_free_svec(w_->sv_a);
      lu_free_svec(w_->sv_b);
      delete w_;
    }
    primal_freeglp(p_);
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  // Loads the model (beg has n + 1 entries) and starts a dual run on it.
  void Load(int m, int n, const double *c, const double *b, const char *rt, const int *beg,
            const int *len, const double *a, const int *rows, const double *lb, const double *ub) {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    const int nz = beg[n];
    ASSERT_EQ(ZQloadLPData(model_, m, n, 1, 0.0, c, b, rt, nz, beg, len, a, rows, lb, ub), 0);
    int err = 0;
    p_ = primal_lpini(model_, &err);
    ASSERT_NE(p_, nullptr) << err;
    w_ = new dual_work();
    w_->p = p_;
    ASSERT_EQ(dlpini(*w_, nullptr), 0);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  pglp *p_ = nullptr;
  dual_work *w_ = nullptr;
};

// Row 0 (equality): 2 x0 + x1 + x2 = 5, x0 and x1 singletons without upper
// bounds; row 1: x2 + x3 <= 4. Pivoting x0 (cost 6, multiplier 3) would make
// x1 and x2 dual infeasible (score -4); x1 (cost -1) cures itself and hurts
// no one (score 0) and is taken.
TEST_F(DualStart, CrashPivotsTheBestSingletonIntoAnEqualityRow) {
  const double inf = 1e30;
  double c[] = {6, -1, 2, 1}, b[] = {5, 4}, lb[] = {0, 0, 0, 0}, ub[] = {inf, inf, inf, inf};
  double a[] = {2, 1, 1, 1, 1};
  int beg[] = {0, 1, 2, 4, 5}, len[] = {1, 1, 2, 1}, rows[] = {0, 0, 0, 1, 1};
  ASSERT_NO_FATAL_FAILURE(Load(2, 4, c, b, "EL", beg, len, a, rows, lb, ub));
  const int n = 4;
  EXPECT_EQ(p_->coldstart, 0);
  EXPECT_EQ(p_->cbas[1], 0);
  EXPECT_EQ(p_->head[0], 1);
  EXPECT_EQ(p_->cbas[n + 0], -4);  // the equality logical leaves at its fixed value
  EXPECT_EQ(p_->cbas[n + 1], 1);   // row 1 keeps its logical
  EXPECT_EQ(p_->cbas[0], -1);
  // Reduced costs of row 0 follow the multiplier -1 of x1.
  EXPECT_DOUBLE_EQ(p_->dj[0], 8.0);
  EXPECT_DOUBLE_EQ(p_->dj[2], 3.0);
  EXPECT_DOUBLE_EQ(p_->dj[1], 0.0);
  EXPECT_EQ(check_row(*w_), 0);  // the row partition follows the crash basis
}

// A start from the record's statuses: a usable one keeps its basis and has
// each nonbasic status brought to the bounds (a fixed status on a column
// that is not fixed takes the side of its cost, a free status on a bounded
// column too); one found unusable only after such statuses (two variables
// claim one position) gives the crash basis whole, as no start does.
TEST_F(DualStart, StartStatusesAreTakenOrReplacedWhole) {
  const double inf = 1e30;
  double c[] = {6, -1, 2, 1}, b[] = {5, 4}, lb[] = {0, 0, 0, 0}, ub[] = {inf, inf, inf, 2};
  double a[] = {2, 1, 1, 1, 1};
  int beg[] = {0, 1, 2, 4, 5}, len[] = {1, 1, 2, 1}, rows[] = {0, 0, 0, 1, 1};
  ASSERT_NO_FATAL_FAILURE(Load(2, 4, c, b, "EL", beg, len, a, rows, lb, ub));
  const std::vector<int> crash_cbas = p_->cbas, crash_head = p_->head;
  const int n = 4;
  // Usable: x1 and the logical of row 1 basic; x0 "fixed" though bounded
  // below only, x3 "free" though boxed, the equality logical at its bound.
  std::vector<int> start = {-4, 0, -1, -3, -1, 1};
  std::copy(start.begin(), start.end(), p_->cbas.begin());
  p_->head = {1, n + 1};
  ASSERT_EQ(dlpini(*w_, p_->cbas.data()), 0);
  EXPECT_EQ(p_->coldstart, 0);
  EXPECT_EQ(p_->cbas, (std::vector<int>{-1, 0, -1, -1, -4, 1}));
  EXPECT_EQ(p_->head, (std::vector<int>{1, n + 1}));
  EXPECT_EQ(check_row(*w_), 0);
  // Unusable: the same statuses, then x2 claims the position of x1.
  start = {-4, 0, 0, -3, -1, 1};
  std::copy(start.begin(), start.end(), p_->cbas.begin());
  p_->head = {1, n + 1};
  ASSERT_EQ(dlpini(*w_, p_->cbas.data()), 0);
  EXPECT_EQ(p_->cbas, crash_cbas);
  EXPECT_EQ(p_->head, crash_head);
  EXPECT_EQ(check_row(*w_), 0);
}

// The pre-perturbation moves only dual degenerate costs, each towards
// feasibility at its bound.
TEST_F(DualStart, PrePerturbationShiftsOnlyDegenerateCosts) {
  const double inf = 1e30;
  double c[] = {6, -1, 2, 1}, b[] = {5, 4}, lb[] = {0, 0, 0, 0}, ub[] = {inf, inf, inf, 2};
  double a[] = {2, 1, 1, 1, 1};
  int beg[] = {0, 1, 2, 4, 5}, len[] = {1, 1, 2, 1}, rows[] = {0, 0, 0, 1, 1};
  ASSERT_NO_FATAL_FAILURE(Load(2, 4, c, b, "EL", beg, len, a, rows, lb, ub));
  p_->dj[0] = 0.0;   // at lower, degenerate
  p_->dj[2] = 3.0;   // at lower, far from degenerate
  p_->cbas[3] = -2;  // at upper, degenerate
  p_->dj[3] = 0.0;
  dperturb(*w_, -1);
  EXPECT_GT(w_->cshift[0], 0.0);
  EXPECT_EQ(w_->cshift[2], 0.0);
  EXPECT_LT(w_->cshift[3], 0.0);
  EXPECT_EQ(w_->cshift[1], 0.0);  // basic
  EXPECT_DOUBLE_EQ(p_->dj[0], w_->cshift[0]);
  EXPECT_TRUE(w_->pertflag);
}

TEST_F(DualStart, CrashTakesFreeSingletonsAndOtherwiseKeepsTheSlackBasis) {
  const double inf = 1e30;
  // Row 0: x0 + x1 <= 4 with x0 free and a singleton; row 1: x1 >= 1.
  double c[] = {0, 1}, b[] = {4, 1}, lb[] = {-inf, 0}, ub[] = {inf, 3};
  double a[] = {1, 1, 1};
  int beg[] = {0, 1, 3}, len[] = {1, 2}, rows[] = {0, 0, 1};
  ASSERT_NO_FATAL_FAILURE(Load(2, 2, c, b, "LG", beg, len, a, rows, lb, ub));
  EXPECT_EQ(p_->coldstart, 0);
  EXPECT_EQ(p_->cbas[0], 0);
  EXPECT_EQ(p_->head[0], 0);
  EXPECT_EQ(p_->cbas[2], -1);  // the logical of row 0 at its lower bound
  EXPECT_EQ(p_->head[1], 3);

  // Without equality rows or free singletons the crash is the slack basis.
  int cold = 0;
  p_->lb[0] = 0;
  ASSERT_EQ(dcrashbas(*w_, &cold), 0);
  EXPECT_EQ(cold, 1);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(p_->head[i], 2 + i);
}

TEST(DualWeights, RuleFollowsThePricingParameter) {
  struct Case {
    int dprice, inmip, mode;
  } cases[] = {{0, 0, DNORM_UNIT}, {3, 0, DNORM_MONOTONE}, {4, 0, DNORM_ROWLEN},
               {-1, 0, DNORM_DSE}, {1, 0, DNORM_DSE},      {2, 0, DNORM_DSE},
               {5, 0, DNORM_DSE},  {0, 1, DNORM_MONOTONE}, {4, 1, DNORM_MONOTONE}};
  for (const Case &k : cases)
    EXPECT_EQ(dual_norm_mode(k.dprice, k.inmip), k.mode) << k.dprice << "/" << k.inmip;
}

// A pivot in position 0 with alpha_r = 2 and one other column entry a_1 = 1
// (o_1 = 0.5), rho^2 = 4, tau_1 = 3; the leaving variable's column is one
// entry `al`.
TEST(DualWeights, UpdatesOfEachRule) {
  pglp p;
  p.head = {0, 5, 6};
  p.colbeg = {0, 1};
  p.colind = {0};
  p.colval = {1.0};
  dual_work w;
  w.p = &p;
  w.m = 3;
  w.pivi = 0;
  w.aq = {2.0, 1.0, 0.0};
  w.aqind = {0, 1};
  w.aqtop = 2;
  w.tau = {0.0, 3.0, 0.0};
  struct Case {
    int mode;
    double al;
    std::vector<double> before, after;
  } cases[] = {
      // 1 - 2*0.5*3 + 0.25*4 = -1, held at o^2/||a_l||^2; pivot row 4/4 = 1.
      {DNORM_DSE, 1.0, {5.0, 1.0, 7.0}, {1.0, 0.25, 7.0}},
      {DNORM_DSE, 2.0, {5.0, 1.0, 7.0}, {1.0, 0.0625, 7.0}},
      {DNORM_DSE, 1.0, {5.0, 9.0, 7.0}, {1.0, 7.0, 7.0}},
      // Monotone: max(w, rho^2 o^2) and at least 1 in the pivot row; a
      // weight below 1e-8 restarts just above 1.
      {DNORM_MONOTONE, 1.0, {0.5, 0.5, 7.0}, {1.0, 1.0, 7.0}},
      {DNORM_MONOTONE, 1.0, {0.5, 3.0, 7.0}, {1.0, 3.0, 7.0}},
      {DNORM_ROWLEN, 1.0, {0.5, 1e-9, 7.0}, {1.0, 1.00000001, 7.0}},
      {DNORM_ROWLEN, 1.0, {5.0, 4.0, 7.0}, {5.0, 4.0, 7.0}},
      {DNORM_UNIT, 1.0, {5.0, 4.0, 7.0}, {5.0, 4.0, 7.0}},
  };
  for (const Case &k : cases) {
    w.dnormmode = k.mode;
    w.dnorm = k.before;
    p.colval[0] = k.al;
    dual_update_norms(w, 4.0);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(w.dnorm[i], k.after[i]) << k.mode << " row " << i;
  }
}

// The crash basis of the first test has x1 with coefficient 1 in row 0;
// with coefficient 4 the inverse's row 0 is 1/4, so its exact steepest-edge
// weight is 1/16 while row 1 keeps 1.
TEST_F(DualStart, ExactWeightsForAStartFromANonSlackBasis) {
  const double inf = 1e30;
  double c[] = {6, -1, 2, 1}, b[] = {5, 4}, lb[] = {0, 0, 0, 0}, ub[] = {inf, inf, inf, inf};
  double a[] = {2, 4, 1, 1, 1};
  int beg[] = {0, 1, 2, 4, 5}, len[] = {1, 1, 2, 1}, rows[] = {0, 0, 0, 1, 1};
  ASSERT_NO_FATAL_FAILURE(Load(2, 4, c, b, "EL", beg, len, a, rows, lb, ub));
  ASSERT_EQ(p_->head[0], 1);
  ASSERT_EQ(primal_refactor(p_), 0);
  w_->dnormmode = DNORM_DSE;
  dual_init_norms(*w_, WFACT_INIT);
  EXPECT_NEAR(w_->dnorm[0], 1.0 / 16, 1e-12);
  EXPECT_NEAR(w_->dnorm[1], 1.0, 1e-12);
  // Weights survive any other refactorisation reason.
  w_->dnorm[0] = 9;
  dual_init_norms(*w_, WFACT_REFACT);
  EXPECT_EQ(w_->dnorm[0], 9);
  // A re-entry keeps unit weights; so does every rule on the slack basis.
  p_->spxflags |= PSPX_REOPT;
  dual_init_norms(*w_, WFACT_INIT);
  EXPECT_EQ(w_->dnorm[0], 1.0);
  p_->spxflags &= ~PSPX_REOPT;
  w_->dnormmode = DNORM_ROWLEN;
  dual_init_norms(*w_, WFACT_INIT);
  EXPECT_EQ(w_->dnorm[0], 4.0);  // row 0 holds x0, x1, x2 and its logical
  p_->coldstart = 1;
  dual_init_norms(*w_, WFACT_INIT);
  EXPECT_EQ(w_->dnorm[0], 1.0);
}

}  // namespace
