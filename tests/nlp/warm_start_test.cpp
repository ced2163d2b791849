// The successive-LP warm start of the local solve: classic problems still
// reach their optima with it on, an infeasible linear part and a model
// whose nonlinearity sits in definitional rows are answered without the
// kit, and the model reads as before afterwards (also after an evaluation
// failure). Unit cases: the linear solve's coefficient cleaning, its spent
// time limit and its cut-off flag, penalty columns, the work-size check,
// the interior boxes and the first repair step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruct/lists_fixture.h"
#include "nlp/nlp.h"
#include "nlp/nlp_fixture.h"
#include "nlp/warm.h"
#include "tarvo.h"

namespace {

using nlp_test::NlpFixture;
using tarvo_test::Lists;

TEST(WarmStart, ClassicProblemsReachTheirOptima) {
  for (int crash : {1, 2}) {
    for (const auto &c : nlp_test::classics()) {
      const std::string name = c.name;
      if (name != "rosenbrock" && name != "hs71") continue;
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(crash);
      NlpFixture f(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, c.f);
      ZQsetModelIntParameter(f.model, ZQ_IPARAM_NLP_USE_TARVO_CRASH, crash);
      ASSERT_EQ(0, ZQloadVarStartPoint(f.model, c.start.data()));
      int status = 0;
      ASSERT_EQ(0, ZQoptimize(f.model, ZQ_METHOD_NLP, &status));
      double obj = 0;
      ZQgetObjective(f.model, &obj);
      EXPECT_NEAR(c.obj, obj, 1e-5);
      const auto x = f.x();
      for (int j = 0; j < c.n; ++j) EXPECT_NEAR(c.xopt[j], x[j], 1e-3);
    }
  }
}

TEST(WarmStart, SteepObjectiveWithoutRowsIsProbedUnbounded) {
  // min -1e6 x - x^2 over a free column: the probe doubles its steps until
  // the objective passes -1e30, and the kit never runs.
  NlpFixture f(1, {}, {}, {-1e30}, {1e30}, ZQ_MIN,
               [](int, const double *x) { return -1e6 * x[0] - x[0] * x[0]; });
  ZQsetModelIntParameter(f.model, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 1);
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(f.model, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(4, status);
  double obj = 0;
  ZQgetObjective(f.model, &obj);
  EXPECT_LE(obj, -1e30);
}

// Instruction lists kept as general nonlinear rows (the warm start leaves
// quadratic models to the kit).
class WarmLists : public tarvo_test::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void solve_with_crash(int *status) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 1);
    ASSERT_EQ(0, ZQoptimize(model_, ZQ_METHOD_NLP, status));
  }
  int nlp_iterations() {
    int it = -1;
    ZQgetInfo(model_, ZQ_IINFO_NLP_ITER, &it);
    return it;
  }
};

TEST_F(WarmLists, InfeasibleLinearRowsEndWithoutTheKit) {
  // min x0^2 + x1^2 with x0 + x1 <= -1 beside x0 x1 <= 5, x >= 0.
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {10, 10};
  l.objective().x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(-1).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(5).op(EP_MINUS);
  ASSERT_EQ(0, l.load(model_));
  int status = 0;
  solve_with_crash(&status);
  EXPECT_EQ(3, status);
  EXPECT_EQ(0, nlp_iterations());
}

TEST_F(WarmLists, DefinitionalRowsAreSettledByOneLinearProgram) {
  // min x0 + x1 with x0 + x1 >= 1 and the definition y = x0^2 (y free,
  // zero cost): one LP, y from its row, the row's dual and slack cleared.
  Lists l;
  l.nvars = 3, l.lb = {0, 0, -1e30}, l.ub = {10, 10, 1e30};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  l.constraint('E').x(2).x(0).op(EP_SQR).op(EP_MINUS);
  ASSERT_EQ(0, l.load(model_));
  int status = 0;
  solve_with_crash(&status);
  EXPECT_TRUE(status == 1 || status == 2) << status;
  EXPECT_EQ(1, nlp_iterations());
  std::vector<double> x(3), y(2), s(2);
  ZQgetPrimalSolution(model_, x.data());
  ZQgetDualSolution(model_, y.data());
  ZQgetSlacks(model_, s.data());
  EXPECT_NEAR(1.0, x[0] + x[1], 1e-7);
  EXPECT_NEAR(x[0] * x[0], x[2], 1e-9);
  EXPECT_EQ(0.0, y[1]);
  EXPECT_EQ(0.0, s[1]);
}

TEST_F(WarmLists, FailedFixedRowPutsBackTheFoldedRightHandSides) {
  // y = x0^2 defines y; x0 is fixed at 2, so the rows x0^2 <= 5 and
  // ln(x0 - 3) <= 0 take their values into their right-hand sides; the
  // second cannot be evaluated, and the first right-hand side comes back.
  Lists l;
  l.nvars = 3, l.lb = {2, -1e30, 0}, l.ub = {2, 1e30, 10};
  l.objective().x(2);
  l.constraint('E').x(1).x(0).op(EP_SQR).op(EP_MINUS);
  l.constraint('L').x(0).op(EP_SQR).c(5).op(EP_MINUS);
  l.constraint('L').x(0).c(3).op(EP_MINUS).op(EP_LN);
  ASSERT_EQ(0, l.load(model_));
  const std::vector<double> rhs(model_->rhs, model_->rhs + 3);
  int status = 0, final_flag = 0, row = 0;
  ASSERT_EQ(0, zq_mektryl(model_, &status, &final_flag, &row, 0));
  EXPECT_EQ(WARM_FAILED, status);
  EXPECT_EQ(3, row);
  EXPECT_EQ(rhs, std::vector<double>(model_->rhs, model_->rhs + 3));
}

TEST_F(WarmLists, LinearProgramStagesPutBoundsAndRightHandSidesBack) {
  // min (x0 - 1)^2 + (x1 - 2)^2, x0 + x1 <= 2, g(x) >= 0.5 on [0, 5]^2,
  // with g = x0 x1, or g = ln(x0) + 1, which cannot be evaluated at the
  // point (the stages then start from tightened bounds).
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {5, 5};
    l.objective().x(0).c(1).op(EP_MINUS).op(EP_SQR).x(1).c(2).op(EP_MINUS).op(EP_SQR).op(EP_PLUS);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(2).op(EP_MINUS);
    if (failing) l.constraint('G').x(0).op(EP_LN).c(1).op(EP_PLUS).c(0.5).op(EP_MINUS);
    else l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(0.5).op(EP_MINUS);
    ASSERT_EQ(0, l.load(model_));
    ASSERT_EQ(0, ZQallocateSolution(model_));
    std::vector<unsigned char> marks(2);
    int nmarked = 0, nlrows = 0;
    mark_nlp(model_, marks.data(), &nmarked, &nlrows);
    WarmCtx c{model_, 0, 256.0, 1e6, marks.data(), 0, 0, std::vector<double>(3), std::vector<double>(3)};
    std::vector<double> x = {failing ? -1.0 : 3.0, 3.0};
    WarmMerit mer;
    warm_merit(c, x.data(), &mer);
    EXPECT_EQ(failing, mer.fail != 0);
    const std::vector<double> lb(model_->lb, model_->lb + 2), ub(model_->ub, model_->ub + 2);
    const std::vector<double> rhs(model_->rhs, model_->rhs + 2);
    int status = WARM_FAILED;
    EXPECT_EQ(0, mektinx(c, x.data(), lb.data(), ub.data(), &status, &mer, 100, 100));
    EXPECT_EQ(lb, std::vector<double>(model_->lb, model_->lb + 2));
    EXPECT_EQ(ub, std::vector<double>(model_->ub, model_->ub + 2));
    EXPECT_EQ(rhs, std::vector<double>(model_->rhs, model_->rhs + 2));
    EXPECT_EQ(WARM_USABLE, status);
  }
}

// Everything the warm start changes on the model reads as before after a
// solve, also when the evaluations start failing partway.
TEST(WarmStart, ModelReadsAsBeforeAfterwards) {
  for (int fail_after : {-1, 40}) {
    SCOPED_TRACE(fail_after);
    const auto c = nlp_test::classics()[1];  // hs71
    int calls = 0;
    NlpFixture f(c.n, c.types, c.rhs, c.lb, c.ub, c.sense, [&](int r, const double *x) {
      if (fail_after >= 0 && ++calls > fail_after) return std::nan("");
      return c.f(r, x);
    });
    ZQmodel *m = f.model;
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_USE_TARVO_CRASH, 1);
    const std::vector<double> start = {3, 3, 3, 3};
    ASSERT_EQ(0, ZQloadVarStartPoint(m, start.data()));
    int status = 0;
    ZQoptimize(m, ZQ_METHOD_NLP, &status);
    EXPECT_EQ(c.n, m->nvars);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(c.rhs[i], m->rhs[i]);
    for (int j = 0; j < c.n; ++j) {
      EXPECT_EQ(c.lb[j], m->lb[j]);
      EXPECT_EQ(c.ub[j], m->ub[j]);
      ASSERT_NE(nullptr, m->var_start);
      EXPECT_EQ(start[j], m->var_start[j]);
    }
    int use = -1;
    ZQgetModelIntParameter(m, ZQ_IPARAM_SOLVER_USECUTOFFVAL, &use);
    EXPECT_EQ(0, use);
  }
}

// ---- the model-level operations -------------------------------------------------

// One 'E' row, f(x) = 1e-12 x0 + x1 (every column nonlinear), on [0, 1e8].
struct OneRow : NlpFixture {
  explicit OneRow(int sense = ZQ_MIN)
      : NlpFixture(2, {'E'}, {0.0}, {0, 0}, {1e8, 1e8}, sense, [](int r, const double *x) {
          return r == -1 ? x[0] + x[1] : 1e-12 * x[0] + x[1];
        }) {}
  double &element(int j) { return model->acoef[model->acol_beg[j] + model->nlp_pos[model->nlp_beg[j]]]; }
  int solve(int mode, const double *x, int zero_obj = 0) {
    std::vector<int> cols(4);
    std::vector<double> d(8);
    int st = 0;
    return TLPoptimize(model, &st, mode, 0, x, cols.data(), d.data(), 4, 8, zero_obj);
  }
};

TEST(WarmLinearSolve, TinyElementsAreCleanedByMode) {
  {
    OneRow f;
    f.element(0) = 1e-12, f.element(1) = -3e11;
    f.solve(-1, nullptr);
    EXPECT_EQ(0.0, f.element(0));
    EXPECT_EQ(-1e11, f.element(1));
  }
  struct Case {
    double x0;
    bool kept;
  };
  for (const Case c : {Case{1e3, false}, Case{1e7, true}}) {
    SCOPED_TRACE(c.x0);
    OneRow f;
    const double x[2] = {c.x0, 0.0};
    f.solve(1, x);
    if (c.kept) EXPECT_NEAR(1e-12, f.element(0), 1e-13);
    else EXPECT_EQ(0.0, f.element(0));
  }
}

TEST(WarmLinearSolve, SpentTimeLimitLeavesTheObjective) {
  OneRow f;
  ZQsetModelDouParameter(f.model, ZQ_DPARAM_SOLVER_TIMLMT, 0.0);
  const std::vector<double> cost(f.model->cost, f.model->cost + 2);
  int st = 0;
  std::vector<int> cols(4);
  std::vector<double> d(8);
  EXPECT_EQ(ZQERR_TIME_LIMIT, TLPoptimize(f.model, &st, 0, 0, nullptr, cols.data(), d.data(), 4, 8, 1));
  EXPECT_EQ(14, st);
  EXPECT_EQ(cost, std::vector<double>(f.model->cost, f.model->cost + 2));
}

TEST(WarmLinearSolve, CutoffFlagReadsAsBefore) {
  // Writing the cut-off value back must not switch its use on.
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    OneRow f;
    if (on) ZQsetModelDouParameter(f.model, ZQ_DPARAM_SOLVER_CUTOFFVAL, 1e9);
    f.solve(0, nullptr);
    int use = -1;
    ZQgetModelIntParameter(f.model, ZQ_IPARAM_SOLVER_USECUTOFFVAL, &use);
    EXPECT_EQ(on ? 1 : 0, use);
  }
}

TEST(WarmPenalties, EqualityRowGetsPlusThenMinus) {
  for (int sense : {ZQ_MIN, ZQ_MAX}) {
    SCOPED_TRACE(sense);
    OneRow f(sense);
    ZQmodel *m = f.model;
    int k = 0;
    ASSERT_EQ(0, add_penalties_prob(m, &k, 0, nullptr, 256.0));
    ASSERT_EQ(2, k);
    ASSERT_EQ(4, m->nvars);
    for (int t = 0; t < 2; ++t) {
      const int j = 2 + t;
      ASSERT_EQ(1, m->acol_len[j]);
      EXPECT_EQ(t == 0 ? 1.0 : -1.0, m->acoef[m->acol_beg[j]]);
      EXPECT_EQ(sense == ZQ_MAX ? -256.0 : 256.0, m->cost[j]);
    }
    const double zero = 0.0;
    int k2 = 0;
    ASSERT_EQ(0, delete_penalties(m, k));
    EXPECT_EQ(2, m->nvars);
    ASSERT_EQ(0, add_penalties_prob(m, &k2, 0, &zero, 256.0));
    EXPECT_EQ(0, k2);
  }
}

TEST(WarmIteration, ShortWorkIsRefused) {
  OneRow f;
  WarmCtx c{f.model, 0, 256.0, 1e6, nullptr, 0, 0, {0, 0}, {0, 0}};
  std::vector<double> x(2, 1.0);
  int status = 0;
  WarmMerit mer;
  const int n = 2, m = 1;
  EXPECT_EQ(ZQERR_OUT_OF_MEMORY, mektinx(c, x.data(), f.model->lb, f.model->ub, &status, &mer,
                                         2 * m + 5 * n, n + std::max(n, m)));
  EXPECT_EQ(ZQERR_OUT_OF_MEMORY, mektinx(c, x.data(), f.model->lb, f.model->ub, &status, &mer,
                                         2 * m + 5 * n + 1, n + std::max(n, m) - 1));
}

TEST(WarmIteration, InteriorBoxesNarrowTheBounds) {
  OneRow f;
  const unsigned char marks[2] = {MARK_NL_ROWS, MARK_NL_ROWS};
  WarmCtx c{f.model, 0, 256.0, 1e6, marks, 0, 0, {}, {}};
  const double l[2] = {0, 0}, u[2] = {1, 1};
  std::vector<double> lo, hi;
  double last = 0.0;
  warm_interior_box(c, l, u, 0.25, false, lo, hi, &last);
  EXPECT_DOUBLE_EQ(0.25, lo[0]);
  EXPECT_DOUBLE_EQ(0.75, hi[0]);
  warm_interior_box(c, l, u, 0.25 / 100, false, lo, hi, &last);
  EXPECT_DOUBLE_EQ(0.0025, lo[0]);
  EXPECT_DOUBLE_EQ(0.9975, hi[0]);
  EXPECT_DOUBLE_EQ(0.0025, last);
}

TEST(WarmRepair, FirstStepAtALargeValue) {
  // The row fails to evaluate below x0 = 2e5 + 0.1; the first move from
  // 2e5 is (|x| + 1) 1e-6 = 0.200001 and removes the failure.
  std::vector<double> seen;
  NlpFixture f(1, {'L'}, {1e9}, {0}, {1e30}, ZQ_MIN, [&](int r, const double *x) {
    if (r == 0) seen.push_back(x[0]);
    return r == 0 && x[0] < 2e5 + 0.1 ? std::nan("") : x[0];
  });
  std::vector<double> x = {2e5}, flags = {0.0, 1.0}, r(2, 0.0);
  const unsigned char marks[1] = {MARK_NL_ROWS};
  int remaining = -1;
  ASSERT_EQ(0, cmekkilr(f.model, 0, x.data(), f.model->lb, f.model->ub, 4, &remaining,
                        flags.data(), r.data(), 1, marks));
  ASSERT_FALSE(seen.empty());
  EXPECT_NEAR(0.200001, seen[0] - 2e5, 1e-9);
  EXPECT_EQ(0, remaining);
  EXPECT_NEAR(2e5 + 0.200001, x[0], 1e-9);
}

}  // namespace
