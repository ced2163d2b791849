// Quadratic and linear models through the local nonlinear solver: a convex
// QP with a quadratic row (one of its variables without a linear entry
// there) agrees with the barrier; an LP handed to the local solve gives the
// simplex's optimum, duals and reduced costs; the QP evaluation callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "nlp/kit_state.h"
#include "nlp/nlp.h"
#include "nlp/qp_eval.h"
#include "optimize/mosek.h"
#include "tarvo.h"

namespace {

struct QuadraticRoute : ::testing::Test {
  ZQenv *env = nullptr;
  std::vector<ZQmodel *> models;
  void SetUp() override {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
  }
  void TearDown() override {
    for (ZQmodel *&m : models) ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  // min x0^2 + x1^2 + x0 x1 - x0 - 2 x1
  // s.t. x0 + 2 x1 >= 1;  x0 + x0^2 + x1^2 <= 0.8;  -5 <= x <= 5
  ZQmodel *qp() {
    int err = 0;
    ZQmodel *m = ZQcreateModel(env, &err);
    models.push_back(m);
    double c[2] = {-1, -2}, b[2] = {1, 0.8}, a[3] = {1, 1, 2}, lb[2] = {-5, -5}, ub[2] = {5, 5};
    int beg[3] = {0, 2, 3}, len[2] = {2, 1}, rows[3] = {0, 1, 0};
    char types[3] = "GL";
    EXPECT_EQ(0, ZQloadLPData(m, 2, 2, 1, 0.0, c, b, types, 3, beg, len, a, rows, lb, ub));
    int qr[5] = {-1, -1, -1, 1, 1}, q1[5] = {0, 1, 0, 0, 1}, q2[5] = {0, 1, 1, 0, 1};
    double qv[5] = {2, 2, 1, 2, 2};
    EXPECT_EQ(0, ZQloadQCData(m, 5, qr, q1, q2, qv));
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    return m;
  }
  // max 3 x0 + 2 x1 - x2 s.t. x0 + x1 + x2 <= 4; x0 + 3 x1 >= 2; x0 - x2 = 1; 0 <= x <= (3, 10, 3)
  ZQmodel *lp() {
    int err = 0;
    ZQmodel *m = ZQcreateModel(env, &err);
    models.push_back(m);
    double c[3] = {3, 2, -1}, b[3] = {4, 2, 1}, a[7] = {1, 1, 1, 1, 3, 1, -1};
    double lb[3] = {0, 0, 0}, ub[3] = {3, 10, 3};
    int beg[4] = {0, 3, 5, 7}, len[3] = {3, 2, 2}, rows[7] = {0, 1, 2, 0, 1, 0, 2};
    char types[4] = "LGE";
    EXPECT_EQ(0, ZQloadLPData(m, 3, 3, -1, 0.0, c, b, types, 7, beg, len, a, rows, lb, ub));
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    return m;
  }
  static std::vector<double> get(ZQmodel *m, int (*f)(ZQmodel *, double *), int k) {
    std::vector<double> v(k);
    f(m, v.data());
    return v;
  }
};

TEST_F(QuadraticRoute, ConvexQpByTheNonlinearRouteAgreesWithTheBarrier) {
  ZQmodel *a = qp(), *b = qp();
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(a, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(8, status);
  ASSERT_EQ(0, BarrierOptimizer(b, 0, 0));
  double oa = 0, ob = 0;
  ZQgetObjective(a, &oa);
  ZQgetObjective(b, &ob);
  EXPECT_NEAR(ob, oa, 1e-6);
  const auto xa = get(a, ZQgetPrimalSolution, 2), xb = get(b, ZQgetPrimalSolution, 2);
  const auto ya = get(a, ZQgetDualSolution, 2), yb = get(b, ZQgetDualSolution, 2);
  const auto sa = get(a, ZQgetSlacks, 2), sb = get(b, ZQgetSlacks, 2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(xb[k], xa[k], 1e-5) << k;
    EXPECT_NEAR(yb[k], ya[k], 1e-4) << k;
    EXPECT_NEAR(sb[k], sa[k], 1e-5) << k;
  }
  EXPECT_NEAR(0.0, sa[1], 1e-6);  // the quadratic row is active
  // The host's own callbacks are back after the solve.
  EXPECT_EQ(nullptr, a->cb_funcalc);
  EXPECT_EQ(nullptr, a->cb_fde);
}

// A model whose only quadratic block is the objective, without a start
// point, is started by a barrier solve of its linearised objective: the
// barrier iterates, the final point is the QP's optimum and the model's
// costs are its own again. A model with a quadratic row gets no such start.
TEST_F(QuadraticRoute, ObjectiveOnlyQpIsStartedByTheBarrier) {
  int err = 0;
  ZQmodel *m = ZQcreateModel(env, &err);
  models.push_back(m);
  // min x0^2 + x1^2 + x0 x1 - 2 x0 + 4 x1  s.t. x0 + x1 <= 3;  -5 <= x <= 5
  double c[2] = {-2, 4}, b[1] = {3}, a[2] = {1, 1}, lb[2] = {-5, -5}, ub[2] = {5, 5};
  int beg[3] = {0, 1, 2}, len[2] = {1, 1}, rows[2] = {0, 0};
  char types[2] = "L";
  ASSERT_EQ(0, ZQloadLPData(m, 1, 2, 1, 0.0, c, b, types, 2, beg, len, a, rows, lb, ub));
  int qr[3] = {-1, -1, -1}, q1[3] = {0, 1, 0}, q2[3] = {0, 1, 1};
  double qv[3] = {2, 2, 1};
  ASSERT_EQ(0, ZQloadQCData(m, 3, qr, q1, q2, qv));
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(m, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(8, status);
  double obj = 0;
  ZQgetObjective(m, &obj);
  EXPECT_NEAR(-28.0 / 3, obj, 1e-6);
  const auto x = get(m, ZQgetPrimalSolution, 2);
  EXPECT_NEAR(8.0 / 3, x[0], 1e-5);
  EXPECT_NEAR(-10.0 / 3, x[1], 1e-5);
  EXPECT_EQ(-2.0, m->cost[0]);
  EXPECT_EQ(4.0, m->cost[1]);
  EXPECT_EQ(3, m->nqc_nnz);
  double bar = 0;
  ZQgetInfo(m, ZQ_IINFO_BAR_ITER, &bar);
  EXPECT_GT(bar, 0.0);

  // Free columns: the linearised objective is unbounded, and the start it
  // gives is still one the local solve recovers from.
  ZQmodel *u = ZQcreateModel(env, &err);
  models.push_back(u);
  const double inf = ZQ_INFINITY, flb[2] = {-inf, -inf}, fub[2] = {inf, inf};
  ASSERT_EQ(0, ZQloadLPData(u, 1, 2, 1, 0.0, c, b, types, 2, beg, len, a, rows, flb, fub));
  ASSERT_EQ(0, ZQloadQCData(u, 3, qr, q1, q2, qv));
  ZQsetModelIntParameter(u, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(u, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ASSERT_EQ(0, ZQoptimize(u, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(8, status);
  ZQgetObjective(u, &obj);
  EXPECT_NEAR(-28.0 / 3, obj, 1e-6);

  ZQmodel *r = qp();  // quadratic objective and a quadratic row
  ASSERT_EQ(0, ZQoptimize(r, ZQ_METHOD_NLP, &status));
  EXPECT_EQ(8, status);
  ZQgetInfo(r, ZQ_IINFO_BAR_ITER, &bar);
  EXPECT_EQ(0.0, bar);
}

TEST_F(QuadraticRoute, AnLpThroughTheLocalSolveGivesTheSimplexOptimum) {
  ZQmodel *a = lp(), *b = lp();
  int status = 0;
  ASSERT_EQ(0, ZQoptimize(b, ZQ_METHOD_DSIMPLEX, &status));
  ASSERT_TRUE(status == 1 || status == 2) << status;
  int warm = 0, pass = 0, failed = 0;
  ASSERT_EQ(0, conopt_slp2con3(a, 0, nullptr, &warm, &pass, &failed));
  EXPECT_EQ(1, a->sol->model_status);  // no nonlinear entries: OPTIMAL
  double oa = 0, ob = 0;
  ZQgetObjective(a, &oa);
  ZQgetObjective(b, &ob);
  EXPECT_NEAR(ob, oa, 1e-6);
  const auto xa = get(a, ZQgetPrimalSolution, 3), xb = get(b, ZQgetPrimalSolution, 3);
  const auto ya = get(a, ZQgetDualSolution, 3), yb = get(b, ZQgetDualSolution, 3);
  const auto da = get(a, ZQgetReducedCosts, 3), db = get(b, ZQgetReducedCosts, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(xb[k], xa[k], 1e-6) << k;
    EXPECT_NEAR(yb[k], ya[k], 1e-5) << k;
    EXPECT_NEAR(db[k], da[k], 1e-5) << k;
  }
}

TEST_F(QuadraticRoute, QpCallbacksServeQuadraticRowsOnly) {
  ZQmodel *m = qp();
  QpEval e;
  ASSERT_EQ(0, qp_eval_build(m, &e));
  double x[2] = {1, 3}, v = -1;
  // Objective: c'x + x'Qx / 2 = -7 + (1 + 9 + 3) = 6.
  EXPECT_EQ(0, QP_Funcalc(m, &e, -1, x, -1, 0.0, &v, nullptr));
  EXPECT_DOUBLE_EQ(6.0, v);
  // Row 1: -0.8 + x0 + x0^2 + x1^2.
  EXPECT_EQ(0, QP_Funcalc(m, &e, 1, x, -1, 0.0, &v, nullptr));
  EXPECT_DOUBLE_EQ(-0.8 + 1 + 1 + 9, v);
  int cols[2] = {1, 0};
  double g[2] = {-9, -9}, lb[2] = {-5, 3}, ub[2] = {5, 3};  // column 1 fixed
  EXPECT_EQ(0, QP_Gradcalc(m, &e, 1, x, lb, ub, 1, 2, cols, g));
  EXPECT_DOUBLE_EQ(2 * 1 + 1, g[0]);
  EXPECT_DOUBLE_EQ(0.0, g[1]);
  // Row 0 has no quadratic block: an error, a zero value and zero partials,
  // and nothing printed.
  testing::internal::CaptureStdout();
  EXPECT_NE(0, QP_Funcalc(m, &e, 0, x, -1, 0.0, &v, nullptr));
  EXPECT_EQ(0.0, v);
  g[0] = g[1] = 5;
  EXPECT_NE(0, QP_Gradcalc(m, &e, 0, x, lb, ub, 1, 2, cols, g));
  EXPECT_EQ(0.0, g[0]);
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// Second derivatives along a direction: Q_r d for a quadratic row, without
// its linear coefficients (x0 has the coefficient 1 in row 1); 0 for a
// linear row; a host callback sees compact columns; none sets the flag.
int hessdc(ZQmodel *, void *, int row, double *, double *dx, double *, double *, int, int k,
           int *cols, double *out) {
  for (int p = 0; p < k; ++p) out[p] = 10.0 * (row + 2) * dx[cols[p]];
  return 0;
}

TEST_F(QuadraticRoute, SecondDerivativesAlongADirection) {
  ZQmodel *m = qp();
  QpEval e;
  ASSERT_EQ(0, qp_eval_build(m, &e));
  NlpKitState st{};
  st.model = m;
  st.qp = &e;
  double x[2] = {0.3, 0.4}, dx[2] = {1, 2};
  int cols[2] = {0, 1}, n = 2, nj = 2, newpt = 1, nodrv = 0;
  struct Case {
    int kit_row;
    double want0, want1;
  } cases[] = {{2, 2, 4}, {0, 4, 5}, {1, 0, 0}};
  for (const Case &c : cases) {
    double d2g[2] = {-7, -7};
    int row = c.kit_row;
    ASSERT_EQ(0, COITAR_2DDir(x, dx, d2g, &row, cols, &newpt, &nodrv, &n, &nj, &st));
    EXPECT_DOUBLE_EQ(c.want0, d2g[0]) << c.kit_row;
    EXPECT_DOUBLE_EQ(c.want1, d2g[1]) << c.kit_row;
  }
  st.qp = nullptr;
  int one_col[1] = {1}, k = 1, row = 1;
  double d2g[2] = {-7, -7};
  ASSERT_EQ(0, COITAR_2DDir(x, dx, d2g, &row, one_col, &newpt, &nodrv, &n, &k, &st));
  EXPECT_EQ(1, nodrv);
  ZQsetHessdccalc(m, hessdc, nullptr);
  nodrv = 0;
  ASSERT_EQ(0, COITAR_2DDir(x, dx, d2g, &row, one_col, &newpt, &nodrv, &n, &k, &st));
  EXPECT_EQ(0, nodrv);
  EXPECT_DOUBLE_EQ(-7, d2g[0]);
  EXPECT_DOUBLE_EQ(10.0 * 2 * 2, d2g[1]);
}

}  // namespace

namespace {

// A model whose only row has no entries (a constant row) still goes to the
// local solver, which once refused it for want of a Jacobian entry (2001):
// min 1 - 2 x + 2 y - x y on [0, 1]^2 reaches -1 at (1, 0); a constant row
// that cannot hold (0 <= -1) gives no optimal status.
TEST(QuadraticRouteRows, ConstantRowsLeaveTheLocalSolveToTheObjective) {
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ASSERT_NE(env, nullptr);
  for (double rhs : {0.0, -1.0}) {
    SCOPED_TRACE(rhs);
    ZQmodel *m = ZQcreateModel(env, &err);
    ASSERT_NE(m, nullptr);
    double c[2] = {-2, 2}, b[1] = {rhs}, lb[2] = {0, 0}, ub[2] = {1, 1};
    int beg[3] = {0, 0, 0};
    ASSERT_EQ(ZQloadLPData(m, 1, 2, 1, 1.0, c, b, "L", 0, beg, nullptr, nullptr, nullptr, lb, ub),
              0);
    int qr[2] = {-1, -1}, q1[2] = {0, 1}, q2[2] = {1, 0};
    double qv[2] = {-1, -1};
    ASSERT_EQ(ZQloadQCData(m, 2, qr, q1, q2, qv), 0);
    int st = -1;
    ASSERT_EQ(ZQoptimize(m, ZQ_METHOD_NLP, &st), 0);
    if (rhs == 0.0) {
      EXPECT_TRUE(st == ZQ_STATUS_LOCAL_OPTIMAL || st == ZQ_STATUS_OPTIMAL) << st;
      double obj = 0;
      ASSERT_EQ(ZQgetInfo(m, ZQ_DINFO_POBJ, &obj), 0);
      EXPECT_NEAR(obj, -1, 1e-6);
    } else {
      EXPECT_NE(st, ZQ_STATUS_LOCAL_OPTIMAL);
      EXPECT_NE(st, ZQ_STATUS_OPTIMAL);
    }
    ZQdeleteModel(&m);
  }
  ZQdeleteEnv(&env);
}

}  // namespace
