// Outer approximation on small convex MINLPs written as instruction lists:
// the optima of the issue's examples, random convex models against the
// enumeration of their integer values with a local NLP each, the nearest
// integer box for negative values, an empty master without incumbent, the
// iteration limit, the no-good row, and tangents that never cut off a
// feasible point of the box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "env/param_records.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"
#include "nlp/outer_approx.h"
#include "tarvo.h"

namespace {

using tarvo_test::Lists;

class OuterApprox : public tarvo_test::EnvModelTest {
 protected:
  int solve(Lists &l) {
    EXPECT_EQ(0, l.load(model_));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    return ZQoptimizeSLP_cMINLP(model_);
  }
  const ZQmipsol &mip() const { return *model_->mipsol; }
};

TEST_F(OuterApprox, IssueExamples) {
  {
    // min (x - 2.5)^2 + 2y, x <= 4y, x in [0, 4], y binary: 2 at (2.5, 1)
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 1}, l.vartypes = "CB";
    l.objective().x(0).c(2.5).op(EP_MINUS).op(EP_SQR).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS);
    l.constraint('L').x(0).c(4).x(1).op(EP_MULTIPLY).op(EP_MINUS);
    ASSERT_EQ(0, solve(l));
    EXPECT_EQ(mip().MIPstatus, 1);
    EXPECT_NEAR(mip().mip_obj, 2, 1e-5);  // the binary may sit within the integrality tolerance
    EXPECT_NEAR(mip().mip_x[0], 2.5, 1e-4);
    EXPECT_NEAR(mip().mip_x[1], 1, 1e-5);
    EXPECT_NEAR(mip().mip_bestbound, mip().mip_obj, 1e-9);
    EXPECT_EQ(model_->GOPPam_->inGOP, 0);
  }
  TearDown(), SetUp();
  {
    // min -x - y, x^2 + y^2 <= 10, x integer [0, 5], y [0, 5]: -4.449490 at x = 2
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {5, 5}, l.vartypes = "IC";
    l.objective().x(0).op(EP_NEGATE).x(1).op(EP_MINUS);
    l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(10).op(EP_MINUS);
    ASSERT_EQ(0, solve(l));
    EXPECT_EQ(mip().MIPstatus, 1);
    EXPECT_NEAR(mip().mip_obj, -4.449490, 1e-6);
    EXPECT_NEAR(mip().mip_x[0], 2, 1e-5);
  }
}

TEST_F(OuterApprox, NegativeIntegerBoxedAroundItsNearestInteger) {
  // min (x + 2.6)^2, x integer in [-5, 0]: x = -3 with 0.16.
  Lists l;
  l.nvars = 1, l.lb = {-5}, l.ub = {0}, l.vartypes = "I";
  l.objective().x(0).c(2.6).op(EP_PLUS).op(EP_SQR);
  ASSERT_EQ(0, solve(l));
  EXPECT_EQ(mip().MIPstatus, 1);
  EXPECT_NEAR(mip().mip_obj, 0.16, 1e-6);
  EXPECT_NEAR(mip().mip_x[0], -3, 1e-6);
}

TEST_F(OuterApprox, InfeasibleModelAndIterationLimit) {
  {
    // x^2 + y^2 <= 1 and x + y >= 3 with y binary: the master is empty at once.
    Lists l;
    l.nvars = 2, l.lb = {0, 0}, l.ub = {5, 1}, l.vartypes = "CB";
    l.objective().x(0).op(EP_SQR).x(1).op(EP_PLUS);
    l.constraint('L').x(0).op(EP_SQR).x(1).op(EP_SQR).op(EP_PLUS).c(1).op(EP_MINUS);
    l.constraint('G').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
    ASSERT_EQ(0, solve(l));
    EXPECT_EQ(mip().MIPstatus, 3);
  }
  TearDown(), SetUp();
  {
    // One master iteration allowed: a feasible incumbent, not yet proven.
    Lists l;
    l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {4, 1, 1}, l.vartypes = "CBB";
    l.objective().x(0).c(2.5).op(EP_MINUS).op(EP_SQR).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS).x(2).op(EP_PLUS);
    l.constraint('L').x(0).c(4).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(4).x(2).op(EP_MULTIPLY).op(EP_MINUS);
    ASSERT_EQ(0, l.load(model_));
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ASSERT_EQ(0, ZQoptimizeSLP_cMINLP(model_));
    EXPECT_TRUE(mip().MIPstatus == 5 || mip().MIPstatus == 12);
  }
}

TEST_F(OuterApprox, NoGoodRowAndValidTangents) {
  // Three binaries and a convex row; the cuts at (1, 0, 1) end with the
  // no-good row -x1 + x2 - x3 >= -1.
  Lists l;
  l.nvars = 4, l.lb = {0, 0, 0, -2}, l.ub = {1, 1, 1, 3}, l.vartypes = "BBBC";
  l.objective().x(3).op(EP_EXP).x(0).op(EP_PLUS);
  l.constraint('L').x(3).op(EP_SQR).x(0).op(EP_PLUS).x(1).op(EP_MINUS).c(2).op(EP_MINUS);
  ASSERT_EQ(0, l.load(model_));
  oa_rows rows;
  ASSERT_EQ(0, oa_split_rows(model_, &rows));
  ZQmodel *master = nullptr;
  ASSERT_EQ(0, slp_cminlp_setup_milp(&master, model_, rows));
  const int before = master->ncons;
  const double xbar[5] = {1, 0, 1, 3, -100};  // row violated: 9 + 1 - 0 - 2 > 0
  ASSERT_EQ(0, slp_cminlp_add_cuts(master, model_, rows, xbar, {0, 1, 2}));
  ASSERT_EQ(master->ncons, before + 3);  // row cut, objective cut, no-good
  const int r = master->ncons - 1;
  EXPECT_EQ(master->contype[r], 'G');
  EXPECT_DOUBLE_EQ(master->rhs[r], -1);
  std::vector<double> coef(5, 0);
  for (int j = 0; j < master->nvars; ++j)
    for (int p = master->acol_beg[j]; p < master->acol_beg[j] + master->acol_len[j]; ++p)
      if (master->arow[p] == r) coef[j] = master->acoef[p];
  EXPECT_EQ(coef, (std::vector<double>{-1, 1, -1, 0, 0}));
  // Every tangent row of the master (rows 0 .. ncons - 2) holds at sampled
  // feasible points of the model, with z at the objective's value.
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(0, 1);
  int checked = 0;
  for (int s = 0; s < 400; ++s) {
    std::vector<double> x = {double(s & 1), double(s >> 1 & 1), double(s >> 2 & 1), -2 + 5 * u(g), 0};
    double gv = 0, f = 0;
    ZQFuncalcNLPCode(model_, nullptr, 0, x.data(), -1, 0, &gv, nullptr);
    if (gv > 0) continue;
    ZQFuncalcNLPCode(model_, nullptr, -1, x.data(), -1, 0, &f, nullptr);
    x[4] = f;
    ++checked;
    std::vector<double> act(master->ncons, 0);
    for (int j = 0; j < master->nvars; ++j)
      for (int p = master->acol_beg[j]; p < master->acol_beg[j] + master->acol_len[j]; ++p)
        act[master->arow[p]] += master->acoef[p] * x[j];
    for (int i = 0; i < master->ncons - 1; ++i) {
      const double e = 1e-9 * (1 + std::fabs(master->rhs[i]));
      if (master->contype[i] == 'L') {
        EXPECT_LE(act[i], master->rhs[i] + e) << i;
      } else if (master->contype[i] == 'G') {
        EXPECT_GE(act[i], master->rhs[i] - e) << i;
      }
    }
  }
  EXPECT_GT(checked, 50);
  ZQdeleteModel(&master);
}

// Random separable convex models: min sum f_i y_i + a_i x_i^2 + exp(b_i x_i),
// sum x_i >= D, x_i <= u_i y_i, y binary. Enumeration of y with a local NLP
// each gives the optimum.
TEST_F(OuterApprox, RandomConvexModelsMatchEnumeration) {
  std::mt19937 g(1130);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 4; ++trial) {
    SCOPED_TRACE(trial);
    const int k = 3;
    std::vector<double> f(k), a(k), b(k), ub(k);
    double D = 0;
    for (int i = 0; i < k; ++i) f[i] = 1 + 4 * u(g), a[i] = 0.5 + u(g), b[i] = 0.5 * u(g), ub[i] = 2 + 3 * u(g), D += ub[i];
    D *= 0.4;
    auto build = [&](Lists &l, const std::vector<double> *fix) {
      l.nvars = 2 * k;
      l.vartypes.assign(k, 'C'), l.vartypes += std::string(k, 'B');
      for (int i = 0; i < k; ++i) l.lb.push_back(0), l.ub.push_back(ub[i]);
      for (int i = 0; i < k; ++i) l.lb.push_back(fix ? (*fix)[i] : 0), l.ub.push_back(fix ? (*fix)[i] : 1);
      l.objective();
      for (int i = 0; i < k; ++i) {
        l.c(f[i]).x(k + i).op(EP_MULTIPLY).c(a[i]).x(i).op(EP_SQR).op(EP_MULTIPLY).op(EP_PLUS);
        l.c(b[i]).x(i).op(EP_MULTIPLY).op(EP_EXP).op(EP_PLUS);
        if (i) l.op(EP_PLUS);
      }
      l.constraint('G');
      for (int i = 0; i < k; ++i) {
        l.x(i);
        if (i) l.op(EP_PLUS);
      }
      l.c(D).op(EP_MINUS);
      for (int i = 0; i < k; ++i) l.constraint('L').x(i).c(ub[i]).x(k + i).op(EP_MULTIPLY).op(EP_MINUS);
    };
    double best = 1e30;
    for (int mask = 0; mask < (1 << k); ++mask) {
      std::vector<double> y(k);
      for (int i = 0; i < k; ++i) y[i] = mask >> i & 1;
      TearDown(), SetUp();
      Lists l;
      build(l, &y);
      l.vartypes.assign(2 * k, 'C');
      ASSERT_EQ(0, l.load(model_));
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
      int st = 0;
      if (ZQoptimize(model_, ZQ_METHOD_NLP, &st) == 0 && (st == 1 || st == 8)) best = std::min(best, model_->sol->pobj);
    }
    TearDown(), SetUp();
    Lists l;
    build(l, nullptr);
    ASSERT_EQ(0, solve(l));
    EXPECT_EQ(mip().MIPstatus, 1);
    EXPECT_NEAR(mip().mip_obj, best, 1e-6 * (1 + std::fabs(best)));
    EXPECT_LE(mip().mip_bestbound, mip().mip_obj + 1e-9);
  }
}

TEST_F(OuterApprox, MasterWithoutAnAnswerEndsWithAnError) {
  // min -x with x unbounded above and y integer in y^2 <= 4: the master of
  // the linear objective has no bounded answer; the call ends with an error
  // at the first master instead of repeating it until the iteration limit.
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1e30, 3}, l.vartypes = "CI";
  l.objective().x(0).op(EP_NEGATE).x(1).op(EP_PLUS);
  l.constraint('L').x(1).op(EP_SQR).c(4).op(EP_MINUS);
  std::string log;
  ZQsetModelLogfunc(model_, [](ZQmodel *, const char *line, void *d) { return static_cast<std::string *>(d)->append(line), 0; }, &log);
  const int rc = solve(l);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(log.find("niter = 2"), std::string::npos);
  EXPECT_NE(log.find("outer approximation master ended with status"), std::string::npos);
  EXPECT_EQ(model_->GOPPam_->inGOP, 0);
}

}  // namespace
