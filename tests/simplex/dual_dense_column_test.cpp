// The dual simplex with a dense column in the basis: every tau of the
// steepest-edge update is then dense, and the dual solves the pivot column
// first and tau only when the column needs it. The answers must be those of
// the primal simplex: the backlog staircase through the explicit dual
// (whose presolved form keeps one free column in every row) against the
// same model solved as it is, and random LPs with one dense linking column
// against the primal simplex, every point checked against the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/lp_shapes.h"
#include "tarvo.h"

namespace {

using tarvo_test::ShapeLp;


struct Solved {
  int rc = -1, status = -1, iters = -1;
  double obj = 0, viol = -1;
};

Solved solve(ZQenv *env, const ShapeLp &lp, int method, int prob, int prelevel) {
  Solved s;
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env, &rc);
  if (!m) return s;
  if (lp.load(m) == 0) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_PROB_TO_SOLVE, prob);
    if (prelevel >= 0) ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, prelevel);
    s.rc = ZQoptimize(m, method, &s.status);
    ZQgetInfo(m, ZQ_DINFO_POBJ, &s.obj);
    ZQgetInfo(m, ZQ_IINFO_SIM_ITER, &s.iters);
    ZQgetInfo(m, ZQ_IINFO_SIM_ITER, &s.iters);
    std::vector<double> x(static_cast<size_t>(lp.ncols()));
    if (s.rc == 0 && ZQgetPrimalSolution(m, x.data()) == 0) s.viol = tarvo_test::shape_violation(lp, x);
  }
  ZQdeleteModel(&m);
  return s;
}

void expect_same(const Solved &got, const Solved &ref, const char *what) {
  ASSERT_EQ(ref.rc, 0) << what;
  ASSERT_EQ(ref.status, ZQ_STATUS_BASIC_OPTIMAL) << what;
  ASSERT_EQ(got.rc, 0) << what;
  EXPECT_EQ(got.status, ZQ_STATUS_BASIC_OPTIMAL) << what;
  EXPECT_NEAR(got.obj, ref.obj, 1e-8 * (1 + std::fabs(ref.obj))) << what;
  EXPECT_GE(got.viol, 0) << what;
  EXPECT_LE(got.viol, 1e-7) << what;
}

class DualDenseColumn : public tarvo_test::EnvModelTest {};

// The explicit dual of the backlog staircase: after its presolve one free
// column spans every row beside one single-entry column per row.
TEST_F(DualDenseColumn, BacklogThroughTheExplicitDualAgreesWithTheModelSolvedAsItIs) {
  for (int periods : {3000, 8000}) {
    const ShapeLp lp = tarvo_test::shape_backlog(periods);
    const Solved as_is = solve(env_, lp, ZQ_METHOD_DSIMPLEX, 1, -1);
    const Solved dual = solve(env_, lp, ZQ_METHOD_DSIMPLEX, 2, -1);
    expect_same(dual, as_is, periods == 3000 ? "3000 periods" : "8000 periods");
    EXPECT_GT(dual.iters, 0) << periods;  // the dual model's iterations are the solve's
    // The iterations spent on the dual model are the solve's.
    EXPECT_GT(dual.iters, 0) << periods;
    EXPECT_GT(as_is.iters, 0) << periods;
  }
}

// A dual stopped at its iteration limit leaves no reoptimization to count
// the work: the call's count is then the dual's own.
TEST_F(DualDenseColumn, DualStoppedAtALimitReportsItsIterations) {
  const ShapeLp lp = tarvo_test::shape_backlog(3000);
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env_, &rc);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(lp.load(m), 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_PROB_TO_SOLVE, 2);
  ZQsetModelDouParameter(m, ZQ_DPARAM_LP_ITRLMT, 500);
  int status = -1;
  EXPECT_EQ(ZQoptimize(m, ZQ_METHOD_DSIMPLEX, &status), ZQERR_ITER_LIMIT);
  int iters = -1;
  ZQgetInfo(m, ZQ_IINFO_SIM_ITER, &iters);
  EXPECT_GE(iters, 500);
  EXPECT_LE(iters, 501);
  ZQdeleteModel(&m);
}

// Random LPs whose column 0 (boxed, or boxed wide) sits in every row, the other
// columns in two or three rows; rows of all three types around a point
// inside the box, so every model is feasible, and boxed columns, so it is
// bounded. Solved without the presolve (the dense column stays) by the
// dual, and by the primal for the reference.
ShapeLp linked_lp(int m, int n, bool wide_link, uint64_t seed) {
  tarvo_test::ShapeRandom rnd(seed);
  ShapeLp lp;
  lp.name = "linked";
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  for (int i = 0; i < m; ++i) cols[0].push_back({i, rnd.uniform(0.5, 2.0)});
  for (int j = 1; j < n; ++j) {
    const int len = 2 + rnd.below(2);
    for (int k = 0; k < len; ++k) {
      const int i = rnd.below(m);
      bool seen = false;
      for (const auto &e : cols[static_cast<size_t>(j)]) seen = seen || e.first == i;
      if (!seen) cols[static_cast<size_t>(j)].push_back({i, rnd.uniform(-2.0, 2.0)});
    }
    std::sort(cols[static_cast<size_t>(j)].begin(), cols[static_cast<size_t>(j)].end());
  }
  std::vector<double> x(static_cast<size_t>(n)), act(static_cast<size_t>(m), 0.0);
  for (int j = 0; j < n; ++j) {
    x[static_cast<size_t>(j)] = rnd.uniform(0.0, 4.0);
    for (const auto &e : cols[static_cast<size_t>(j)])
      act[static_cast<size_t>(e.first)] += e.second * x[static_cast<size_t>(j)];
  }
  for (int i = 0; i < m; ++i) {
    const int t = rnd.below(3);
    lp.types.push_back(t == 0 ? 'E' : t == 1 ? 'L' : 'G');
    const double slack = t == 0 ? 0.0 : rnd.uniform(0.0, 1.0);
    lp.b.push_back(act[static_cast<size_t>(i)] + (t == 1 ? slack : -slack));
  }
  for (int j = 0; j < n; ++j) {
    if (j == 0 && wide_link)
      lp.column(rnd.uniform(-1.0, 1.0), -1e4, 1e4);
    else
      lp.column(rnd.uniform(-1.0, 1.0), 0.0, rnd.uniform(4.0, 8.0));
    for (const auto &e : cols[static_cast<size_t>(j)]) lp.entry(e.first, e.second);
  }
  lp.close();
  return lp;
}

struct LinkedCase {
  int m, n;
  bool wide_link;
};

TEST_F(DualDenseColumn, RandomLinkedModelsAgreeWithThePrimal) {
  const LinkedCase cases[] = {{400, 600, false}, {400, 600, true}, {1500, 1200, false},
                              {1500, 2500, true}};
  for (const LinkedCase &c : cases)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      const ShapeLp lp = linked_lp(c.m, c.n, c.wide_link, seed);
      const Solved primal = solve(env_, lp, ZQ_METHOD_PSIMPLEX, 1, 0);
      const Solved dual = solve(env_, lp, ZQ_METHOD_DSIMPLEX, 1, 0);
      SCOPED_TRACE(testing::Message() << "m=" << c.m << " n=" << c.n << " wide=" << c.wide_link
                                      << " seed=" << seed);
      expect_same(dual, primal, "linked");
    }
}

}  // namespace
