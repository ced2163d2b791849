// End-to-end solves through the quadratic front end, as a host calls it: a
// convex QP that the barrier takes directly, integer and semicontinuous
// convex MIQPs, rows that are cones in disguise (x^2 + y^2 <= z^2, xy >= 1)
// solved as cones, proofs of infeasibility by the reformulation, and the
// reported solved model type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tarvo.h"

namespace {

struct Lp {
  int m = 0, n = 0;
  int sense = 1;
  std::vector<double> c, b, lb, ub;
  std::string types;
  std::vector<std::vector<double>> a;  // rows
  std::string vtypes;                  // empty: all continuous
  std::vector<int> qr, q1, q2;
  std::vector<double> qv;
};

class QpFrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  void load(const Lp &p) {
    std::vector<int> beg, len, rows;
    std::vector<double> vals;
    for (int j = 0; j < p.n; ++j) {
      beg.push_back(static_cast<int>(rows.size()));
      for (int i = 0; i < p.m; ++i)
        if (p.a[i][j] != 0) rows.push_back(i), vals.push_back(p.a[i][j]);
      len.push_back(static_cast<int>(rows.size()) - beg.back());
    }
    beg.push_back(static_cast<int>(rows.size()));
    ASSERT_EQ(0, ZQloadLPData(model_, p.m, p.n, p.sense, 0.0, p.c.data(), p.b.data(),
                              p.types.c_str(), static_cast<int>(rows.size()), beg.data(),
                              len.data(), vals.data(), rows.data(), p.lb.data(), p.ub.data()));
    if (!p.vtypes.empty()) {
      ASSERT_EQ(0, ZQloadVarType(model_, p.vtypes.c_str()));
    }
    if (!p.qv.empty()) {
      ASSERT_EQ(0, ZQloadQCData(model_, static_cast<int>(p.qv.size()), p.qr.data(), p.q1.data(),
                                p.q2.data(), p.qv.data()));
    }
  }
  double objective(bool mip) {
    double v = 0;
    EXPECT_EQ(0, ZQgetInfo(model_, mip ? ZQ_DINFO_MIP_OBJ : ZQ_DINFO_POBJ, &v));
    return v;
  }
  std::vector<double> primal(bool mip, int n) {
    std::vector<double> x(n);
    const int rc = mip ? ZQgetMIPPrimalSolution(model_, x.data()) : ZQgetPrimalSolution(model_, x.data());
    EXPECT_EQ(0, rc);
    return x;
  }
  int solved_type() {
    int t = -5;
    EXPECT_EQ(0, ZQgetInfo(model_, 12956, &t));
    return t;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// min x^2 + y^2, x + y >= 1 on [-10, 10]^2.
Lp convex_qp() {
  Lp p;
  p.m = 1, p.n = 2;
  p.c = {0, 0}, p.b = {1}, p.lb = {-10, -10}, p.ub = {10, 10}, p.types = "G";
  p.a = {{1, 1}};
  p.qr = {-1, -1}, p.q1 = {0, 1}, p.q2 = {0, 1}, p.qv = {2, 2};
  return p;
}

TEST_F(QpFrontEnd, ConvexQpGoesToTheBarrierAndAcceptsANullStatus) {
  load(convex_qp());
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
  EXPECT_NEAR(0.5, objective(false), 1e-6);
  const auto x = primal(false, 2);
  EXPECT_NEAR(0.5, x[0], 1e-5);
  EXPECT_NEAR(0.5, x[1], 1e-5);
  EXPECT_EQ(20, solved_type());
  EXPECT_EQ(0, ZQoptimizeQP(model_, nullptr));
  EXPECT_EQ(ZQERR_ILLEGAL_NULL_POINTER, ZQoptimizeQP(nullptr, &status));
}

TEST_F(QpFrontEnd, IntegerAndSemicontinuousMiqps) {
  {  // x 'I' in [0, 5], min x^2 - 5x: -6 at x = 2 or 3
    Lp p;
    p.m = 1, p.n = 1;
    p.c = {-5}, p.b = {100}, p.lb = {0}, p.ub = {5}, p.types = "L", p.a = {{1}};
    p.vtypes = "I";
    p.qr = {-1}, p.q1 = {0}, p.q2 = {0}, p.qv = {2};
    load(p);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
    EXPECT_NEAR(-6, objective(true), 1e-6);
    EXPECT_EQ(22, solved_type());
  }
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  {  // semicontinuous x on [3, 10], min x^2 - 4x: x = 3, -3
    Lp p;
    p.m = 1, p.n = 1;
    p.c = {-4}, p.b = {100}, p.lb = {3}, p.ub = {10}, p.types = "L", p.a = {{1}};
    p.vtypes = "S";
    p.qr = {-1}, p.q1 = {0}, p.q2 = {0}, p.qv = {2};
    load(p);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
    EXPECT_NEAR(-3, objective(true), 1e-6);
    EXPECT_NEAR(3, primal(true, 1)[0], 1e-5);
    EXPECT_EQ(22, solved_type());
  }
}

// x^2 + y^2 - z^2 <= 0, x + y = 2, z in [0, 100], min z.
Lp cone_row() {
  Lp p;
  p.m = 2, p.n = 3;
  p.c = {0, 0, 1}, p.b = {0, 2}, p.lb = {-100, -100, 0}, p.ub = {100, 100, 100};
  p.types = "LE";
  p.a = {{0, 0, 0}, {1, 1, 0}};
  p.qr = {0, 0, 0}, p.q1 = {0, 1, 2}, p.q2 = {0, 1, 2}, p.qv = {2, 2, -2};
  return p;
}

// x y >= 1 on [lo, 100]^2, min x + y.
Lp hyperbolic(double lo) {
  Lp p;
  p.m = 1, p.n = 2;
  p.c = {1, 1}, p.b = {1}, p.lb = {lo, 0}, p.ub = {100, 100}, p.types = "G";
  p.a = {{0, 0}};
  p.qr = {0}, p.q1 = {0}, p.q2 = {1}, p.qv = {1};
  return p;
}

std::vector<std::string> g_lines;
int collect(ZQmodel *, const char *line, void *) {
  g_lines.emplace_back(line);
  return 0;
}

TEST_F(QpFrontEnd, RowsThatAreConesAreSolvedAsCones) {
  load(cone_row());
  g_lines.clear();
  ZQsetModelLogfunc(model_, collect, nullptr);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1);
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == 2) << status;  // conic statuses pass as they are
  const auto x = primal(false, 3);
  EXPECT_NEAR(std::sqrt(2.0), x[2], 1e-5);
  EXPECT_NEAR(1, x[0], 1e-4);
  EXPECT_NEAR(1, x[1], 1e-4);
  EXPECT_EQ(12, solved_type());
  auto seen = [](const char *s) {
    for (const auto &l : g_lines)
      if (l == s) return true;
    return false;
  };
  EXPECT_TRUE(seen("\nReformulating QP...\n"));
  EXPECT_TRUE(seen("\nSolving Conic model with conic solver...\n"));
}

TEST_F(QpFrontEnd, HyperbolicRowIsAConeOnlyOnANonNegativeBox) {
  load(hyperbolic(0));
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == 2) << status;
  EXPECT_NEAR(2, objective(false), 1e-5);
  const auto x = primal(false, 2);
  EXPECT_NEAR(1, x[0], 1e-4);
  EXPECT_NEAR(1, x[1], 1e-4);
  EXPECT_EQ(12, solved_type());
}

TEST_F(QpFrontEnd, ReformulationProvesInfeasibility) {
  // min -x^2, x in [0, 1], x >= 2: the singleton row crosses the bounds
  Lp p;
  p.m = 1, p.n = 1;
  p.c = {0}, p.b = {2}, p.lb = {0}, p.ub = {1}, p.types = "G", p.a = {{1}};
  p.qr = {-1}, p.q1 = {0}, p.q2 = {0}, p.qv = {-2};
  load(p);
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  EXPECT_EQ(ZQ_STATUS_INFEASIBLE, status);
}

}  // namespace

namespace {

TEST_F(QpFrontEnd, SlackOfAnEqualityRowIsRecomputed) {
  // x 'I' [0, 5], y [0, 5], s >= 0 cost 0, x + y - s = 1, min x^2 + y^2
  Lp p;
  p.m = 1, p.n = 3;
  p.c = {0, 0, 0}, p.b = {1}, p.lb = {0, 0, 0}, p.ub = {5, 5, 1e30}, p.types = "E";
  p.a = {{1, 1, -1}};
  p.vtypes = "ICC";
  p.qr = {-1, -1}, p.q1 = {0, 1}, p.q2 = {0, 1}, p.qv = {2, 2};
  load(p);
  int status = 0;
  ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
  EXPECT_NEAR(1, objective(true), 1e-6);
  const auto x = primal(true, 3);
  EXPECT_NEAR(x[0] + x[1] - 1, x[2], 1e-6);
  EXPECT_EQ(22, solved_type());
}

// x in [0, 10], z 'B', x - 10 z <= 0, min 2x^2 - 8x + 3z: -5 at (2, 1).
Lp switched() {
  Lp p;
  p.m = 1, p.n = 2;
  p.c = {-8, 3}, p.b = {0}, p.lb = {0, 0}, p.ub = {10, 1}, p.types = "L";
  p.a = {{1, -10}};
  p.vtypes = "CB";
  p.qr = {-1}, p.q1 = {0}, p.q2 = {0}, p.qv = {4};
  return p;
}

TEST_F(QpFrontEnd, SwitchedTermUnderEachPerspectiveSetting) {
  const struct {
    int reform, type;
    const char *line;  // a line of the method chosen, seen at MIP print level 1
  } cases[] = {{0, 22, nullptr},
               {1, 17, "\nStart ZQoptimizeMIQP_PR\n"},
               {2, 17, "\nFind integer solution: -5.000000\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.reform);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(switched());
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, c.reform);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    g_lines.clear();
    ZQsetModelLogfunc(model_, collect, nullptr);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
    EXPECT_NEAR(-5, objective(true), 1e-5);
    if (c.line) {
      bool seen = false;
      for (const auto &l : g_lines) seen = seen || l == c.line;
      EXPECT_TRUE(seen) << c.line;
    }
    const auto x = primal(true, 2);
    EXPECT_NEAR(2, x[0], 1e-4);
    EXPECT_NEAR(1, x[1], 1e-6);
    EXPECT_EQ(c.type, solved_type());
  }
}

TEST_F(QpFrontEnd, NonConvexObjectiveWithAConeIsNotSupported) {
  // min -x^2 with the cone u >= |x|, u <= 1
  Lp p;
  p.m = 1, p.n = 2;
  p.c = {0, 0}, p.b = {1}, p.lb = {-1, 0}, p.ub = {1, 1}, p.types = "L", p.a = {{0, 1}};
  p.qr = {-1}, p.q1 = {0}, p.q2 = {0}, p.qv = {-2};
  load(p);
  const int beg[2] = {0, 2}, cols[2] = {1, 0};
  ASSERT_EQ(0, ZQloadConeData(model_, 1, "Q", nullptr, beg, cols));
  int status = 0;
  EXPECT_EQ(ZQERR_NOT_SUPPORTED, ZQoptimizeQP(model_, &status));
}

TEST_F(QpFrontEnd, ModelsWithoutQuadraticTermsAreSolved) {
  {  // linear: min x + y, x + y >= 1
    Lp p;
    p.m = 1, p.n = 2;
    p.c = {1, 1}, p.b = {1}, p.lb = {0, 0}, p.ub = {10, 10}, p.types = "G", p.a = {{1, 1}};
    load(p);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_TRUE(status == ZQ_STATUS_OPTIMAL || status == 2) << status;
    EXPECT_NEAR(1, objective(false), 1e-7);
  }
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  {  // cone only: min u, u >= |(x, 1)| with x free: 1
    Lp p;
    p.m = 0, p.n = 3;
    p.c = {1, 0, 0}, p.lb = {0, -10, 1}, p.ub = {100, 10, 1};
    load(p);
    const int beg[2] = {0, 3}, cols[3] = {0, 1, 2};
    ASSERT_EQ(0, ZQloadConeData(model_, 1, "Q", nullptr, beg, cols));
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_NEAR(1, primal(false, 3)[0], 1e-5);
  }
}

TEST_F(QpFrontEnd, RankOneAndSingularBlocksKeepTheirForm) {
  {  // (x + y)^2 >= 1 on [0, 10]^2, min x + y: a rank-one cone block
    Lp p;
    p.m = 1, p.n = 2;
    p.c = {1, 1}, p.b = {1}, p.lb = {0, 0}, p.ub = {10, 10}, p.types = "G", p.a = {{0, 0}};
    p.qr = {0, 0, 0}, p.q1 = {0, 1, 0}, p.q2 = {0, 1, 1}, p.qv = {2, 2, 2};
    load(p);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_NEAR(1, objective(false), 1e-5);
    EXPECT_EQ(12, solved_type());
  }
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  {  // min (x + y)^2 + u, x + y >= 1, cone u >= |v|, v = 1: singular objective block, 2
    Lp p;
    p.m = 1, p.n = 4;
    p.c = {0, 0, 1, 0}, p.b = {1}, p.lb = {0, 0, 0, 1}, p.ub = {10, 10, 10, 1}, p.types = "G";
    p.a = {{1, 1, 0, 0}};
    p.qr = {-1, -1, -1}, p.q1 = {0, 1, 0}, p.q2 = {0, 1, 1}, p.qv = {2, 2, 2};
    load(p);
    const int beg[2] = {0, 2}, cols[2] = {2, 3};
    ASSERT_EQ(0, ZQloadConeData(model_, 1, "Q", nullptr, beg, cols));
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_NEAR(2, objective(false), 1e-5);
    const auto x = primal(false, 4);
    EXPECT_NEAR(1, x[0] + x[1], 1e-5);
    EXPECT_EQ(12, solved_type());
  }
}

}  // namespace

namespace {

// n switched columns x_i in [0, u_i] with x_i <= u_i z_i, a demand
// sum x_i >= D, and min sum a_i x_i^2 - b_i x_i + c_i z_i.
Lp indicator_miqp(int n, unsigned seed, double D) {
  Lp p;
  p.m = n + 1, p.n = 2 * n;
  p.a.assign(p.m, std::vector<double>(p.n, 0.0));
  p.vtypes.assign(n, 'C');
  p.vtypes.append(n, 'B');
  unsigned s = seed;
  auto rnd = [&s] {
    s = s * 1103515245u + 12345u;
    return ((s >> 8) & 0xffff) / 65536.0;
  };
  p.c.assign(p.n, 0.0), p.lb.assign(p.n, 0.0), p.ub.assign(p.n, 1.0);
  for (int i = 0; i < n; ++i) {
    const double u = 2 + 8 * rnd();
    p.ub[i] = u;
    p.c[i] = -(1 + 4 * rnd());
    p.c[n + i] = 1 + 5 * rnd();
    p.a[i][i] = 1, p.a[i][n + i] = -u;
    p.types.push_back('L'), p.b.push_back(0);
    p.a[n][i] = 1;
    p.qr.push_back(-1), p.q1.push_back(i), p.q2.push_back(i), p.qv.push_back(2 * (0.5 + rnd()));
  }
  p.types.push_back('G'), p.b.push_back(D);
  return p;
}

TEST_F(QpFrontEnd, PerspectiveMethodsAgreeOnIndicatorMiqps) {
  for (unsigned seed : {1u, 2u, 3u}) {
    double ref = 0;
    for (int reform : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " reform " << reform);
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      load(indicator_miqp(5, seed, 6.0));
      ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, reform);
      int status = 0;
      ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
      EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
      const double obj = objective(true);
      if (reform == 0) ref = obj;
      EXPECT_NEAR(ref, obj, 1e-5 * (1 + std::fabs(ref)));
      // the point meets the switching rows and the demand
      const auto x = primal(true, 10);
      double sum = 0;
      for (int i = 0; i < 5; ++i) {
        EXPECT_LE(x[i], 1e-6 + (x[5 + i] > 0.5 ? 10.0 : 0.0));
        sum += x[i];
      }
      EXPECT_GE(sum, 6.0 - 1e-6);
    }
  }
}

}  // namespace

namespace {

TEST_F(QpFrontEnd, ParametersAreReadAsBeforeAfterASolve) {
  load(switched());
  int before[4], after[4];
  const int ids[4] = {ZQ_IPARAM_MIP_TOPOPT, ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL,
                      ZQ_IPARAM_NLP_IPM2GRG};
  for (int i = 0; i < 4; ++i) ZQgetModelIntParameter(model_, ids[i], &before[i]);
  double tl0 = 0, tl1 = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &tl0);
  for (int reform : {0, 1, 2}) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, reform);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
  }
  for (int i = 0; i < 4; ++i) {
    ZQgetModelIntParameter(model_, ids[i], &after[i]);
    EXPECT_EQ(before[i], after[i]) << ids[i];
  }
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, &tl1);
  EXPECT_EQ(tl0, tl1);
}

}  // namespace

namespace {

// A maximised concave block over two switched columns is split through the
// negated block: the form the perspective rewrite sees must equal the form
// given, so all three settings reach the same optimum.
TEST_F(QpFrontEnd, NegatedSwitchedBlockKeepsItsForm) {
  double ref = 0;
  for (int reform : {0, 1, 2}) {
    SCOPED_TRACE(reform);
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    // columns x1, x2, z1, z2: x_i - 10 z_i <= 0;
    // max -(2 x1^2 + x1 x2 + 2 x2^2) + 8 x1 + 6 x2 - 3 z1 - 2 z2
    Lp p;
    p.m = 2, p.n = 4, p.sense = -1;
    p.c = {8, 6, -3, -2}, p.b = {0, 0}, p.lb = {0, 0, 0, 0}, p.ub = {10, 10, 1, 1};
    p.types = "LL";
    p.a = {{1, 0, -10, 0}, {0, 1, 0, -10}};
    p.vtypes = "CCBB";
    p.qr = {-1, -1, -1}, p.q1 = {0, 1, 0}, p.q2 = {0, 1, 1}, p.qv = {-4, -4, -1};
    load(p);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, reform);
    int status = 0;
    ASSERT_EQ(0, ZQoptimizeQP(model_, &status));
    EXPECT_EQ(ZQ_STATUS_OPTIMAL, status);
    const double obj = objective(true);
    if (reform == 0) ref = obj;
    EXPECT_NEAR(ref, obj, 1e-5 * (1 + std::fabs(ref)));
    const auto x = primal(true, 4);
    const double f = -(2 * x[0] * x[0] + x[0] * x[1] + 2 * x[1] * x[1]) + 8 * x[0] + 6 * x[1] -
                     3 * x[2] - 2 * x[3];
    EXPECT_NEAR(f, obj, 1e-5 * (1 + std::fabs(obj)));
  }
}

}  // namespace
