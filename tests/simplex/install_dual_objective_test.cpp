// The dual objective an install reports for an exit that carries no optimal
// point (an iteration limit, a cutoff): it is recomputed from the installed
// row duals and reduced costs, the right-hand sides and the bounds the
// nonbasic columns rest on. An exit at the optimum reports the objective.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/env_model_fixture.h"
#include "common/small_lp.h"
#include "model/model.h"
#include "simplex/dual.h"
#include "simplex/primal.h"
#include "tarvo.h"

namespace {

using tarvo_test::SmallLp;

class InstallDualObjective : public tarvo_test::EnvModelTest {
 protected:
  // The dual objective of the installed point, summed afresh.
  double recomputed_dobj() const {
    const ZQsol *s = model_->sol;
    double d = model_->objconst;
    for (int i = 0; i < model_->ncons; ++i) d += model_->rhs[i] * s->y[i];
    for (int j = 0; j < model_->nvars; ++j) {
      if (s->cbas[j] == -1 && model_->lb[j] > -1e30) d += model_->lb[j] * s->dj[j];
      if (s->cbas[j] == -2 && model_->ub[j] < 1e30) d += model_->ub[j] * s->dj[j];
    }
    return d;
  }
};

// min x0 + 2 x1 + 3 x2 over x0 + x1 + x2 >= 10, x0 - x1 <= 2, x1 + x2 >= 4,
// with 1 <= x0 <= 5, 2 <= x1 <= 8, -1 <= x2 <= 6 (optimum 14): every column
// rests on a nonzero bound, so the columns' part of the dual objective counts.
SmallLp bounded_lp() {
  SmallLp lp;
  lp.c = {1, 2, 3};
  lp.b = {10, 2, 4};
  lp.types = "GLG";
  lp.beg = {0, 2, 5, 7};
  lp.rows = {0, 1, 0, 1, 2, 0, 2};
  lp.vals = {1, 1, 1, -1, 1, 1, 1};
  lp.lb = {1, 2, -1};
  lp.ub = {5, 8, 6};
  return lp;
}

// min x0 + x1 over x0 >= 4, x1 >= 4 with 1 <= x0, x1 <= 10: the first pivot
// lifts the dual objective from 2 to 5 while row 1 is still infeasible.
SmallLp two_rows_lp() {
  SmallLp lp;
  lp.c = {1, 1};
  lp.b = {4, 4};
  lp.types = "GG";
  lp.beg = {0, 1, 2};
  lp.rows = {0, 1};
  lp.vals = {1, 1};
  lp.lb = {1, 1};
  lp.ub = {10, 10};
  return lp;
}

TEST_F(InstallDualObjective, ExitsWithoutAnOptimumReportTheRecomputedDualObjective) {
  struct Case {
    const char *name;
    SmallLp lp;
    double optimum;
    int iterations;    // iteration limit, or -1 for none
    double cutoff;     // objective cutoff, or NaN for none
    int xstat;         // the dual's exit
    int model_status;  // as installed
  };
  const double none = std::nan("");
  for (const Case &k :
       {Case{"iteration limit", bounded_lp(), 14, 1, none, PXSTAT_ITERLIM, ZQ_STATUS_LOADED},
        Case{"cutoff", two_rows_lp(), 8, -1, 3.0, PXSTAT_CUTOFF, ZQ_STATUS_CUTOFF},
        Case{"optimum", bounded_lp(), 14, -1, none, PXSTAT_OPT, ZQ_STATUS_BASIC_OPTIMAL}}) {
    SCOPED_TRACE(k.name);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    tarvo_test::load_small_lp(model_, k.lp);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    if (k.iterations >= 0) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_ITRLMT, k.iterations), 0);
    }
    if (!std::isnan(k.cutoff)) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_USECUTOFFVAL, 1), 0);
      ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_SOLVER_CUTOFFVAL, k.cutoff), 0);
    }
    // The dual on the model's own record, its exit installed.
    int err = 0;
    pglp *p = primal_lpini(model_, &err);
    ASSERT_NE(p, nullptr) << err;
    dsimplex(p);
    const int xstat = p->xstat;
    zqi_spx_install_sol(p, model_);
    primal_freeglp(p);
    ASSERT_EQ(xstat, k.xstat) << pxstat_name(xstat);
    ASSERT_NE(model_->sol, nullptr);
    ASSERT_EQ(model_->sol->model_status, k.model_status);
    if (k.model_status == ZQ_STATUS_BASIC_OPTIMAL) {
      EXPECT_NEAR(model_->sol->pobj, k.optimum, 1e-9);
      EXPECT_EQ(model_->sol->dobj, model_->sol->pobj);
    } else {
      const double want = recomputed_dobj();
      EXPECT_NEAR(model_->sol->dobj, want, 1e-9 * (1 + std::fabs(want)));
    }
  }
}

}  // namespace
