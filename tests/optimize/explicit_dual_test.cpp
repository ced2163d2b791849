// The explicit dual model: its data against the primal's, its optimum
// against the primal's, and the solve of a model through its dual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

struct LpData {
  int sense = 0;
  double constant = 0;
  std::vector<double> cost, rhs, lb, ub, coef;
  std::string types;
  std::vector<int> beg, len, rows;
};

LpData read_lp(ZQmodel *md) {
  LpData d;
  const int m = md->ncons, n = md->nvars, nz = md->nnz;
  d.cost.resize(n);
  d.rhs.resize(m);
  d.lb.resize(n);
  d.ub.resize(n);
  d.coef.resize(nz + 1);
  d.types.assign(m + 1, 0);
  d.beg.resize(n + 1);
  d.len.resize(n);
  d.rows.resize(nz + 1);
  EXPECT_EQ(ZQgetLPData(md, &d.sense, &d.constant, d.cost.data(), d.rhs.data(), d.types.data(),
                        d.beg.data(), d.len.data(), d.coef.data(), d.rows.data(), d.lb.data(),
                        d.ub.data()),
            0);
  d.types.resize(m);
  return d;
}

class ExplicitDualTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    p_ = ZQcreateModel(env_, &rc);
    d_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(p_, nullptr);
    ASSERT_NE(d_, nullptr);
  }
  void TearDown() override {
    if (p_) ZQdeleteModel(&p_);
    if (d_) ZQdeleteModel(&d_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // One 'G' row x1 + x2 >= 1 with the given column bounds and sense;
  // objective constant 7 (never carried to the dual).
  void load_one_row(int sense, std::vector<double> lb, std::vector<double> ub) {
    const int n = static_cast<int>(lb.size());
    std::vector<double> c(n, 1.0), a(n, 1.0);
    std::vector<int> beg(n + 1), len(n, 1), rows(n, 0);
    for (int j = 0; j <= n; ++j) beg[j] = j;
    double b[] = {1};
    ASSERT_EQ(ZQloadLPData(p_, 1, n, sense, 7.0, c.data(), b, "G", n, beg.data(), len.data(),
                           a.data(), rows.data(), lb.data(), ub.data()),
              0);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *p_ = nullptr, *d_ = nullptr;
};

TEST_F(ExplicitDualTest, NonnegativeColumnsGiveLessEqualRowsWithoutBoundColumns) {
  load_one_row(1, {0, 0}, {kInf, kInf});
  ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
  ASSERT_EQ(d_->ncons, 2);
  ASSERT_EQ(d_->nvars, 1);
  LpData d = read_lp(d_);
  EXPECT_EQ(d.sense, -1);
  EXPECT_EQ(d.constant, 0.0);
  EXPECT_EQ(d.types, "LL");
  EXPECT_EQ(d.rhs, (std::vector<double>{1, 1}));
  EXPECT_EQ(d.cost, (std::vector<double>{1}));
  EXPECT_EQ(d.lb[0], 0.0);
  EXPECT_GE(d.ub[0], kInf);
  EXPECT_EQ(d.len[0], 2);
}

// Maximizing flips the dual's inequality rows and negates its bounds.
TEST_F(ExplicitDualTest, MaximizingPrimalFlipsRowsAndBounds) {
  load_one_row(-1, {0, 0}, {kInf, kInf});
  ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
  LpData d = read_lp(d_);
  EXPECT_EQ(d.sense, 1);
  EXPECT_EQ(d.types, "GG");
  EXPECT_LE(d.lb[0], -kInf);
  EXPECT_EQ(d.ub[0], 0.0);
}

TEST_F(ExplicitDualTest, BoundColumnsByTheColumnBounds) {
  struct Case {
    const char *what;
    double lo, up;
    char row;
    std::vector<double> bound_costs;  // YL before YU
  } cases[] = {
      {"nonnegative", 0, kInf, 'L', {}},      {"nonpositive", -kInf, 0, 'G', {}},
      {"free", -kInf, kInf, 'E', {}},         {"fixed at zero", 0, 0, 'E', {0, 0}},
      {"zero to five", 0, 5, 'L', {5}},       {"minus three to zero", -3, 0, 'G', {-3}},
      {"two to infinity", 2, kInf, 'E', {2}}, {"minus infinity to four", -kInf, 4, 'E', {4}},
      {"two to five", 2, 5, 'E', {2, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    load_one_row(1, {c.lo}, {c.up});
    ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
    const int nb = static_cast<int>(c.bound_costs.size());
    ASSERT_EQ(d_->nvars, 1 + nb);
    LpData d = read_lp(d_);
    EXPECT_EQ(d.types[0], c.row);
    for (int k = 0; k < nb; ++k) {
      EXPECT_EQ(d.cost[1 + k], c.bound_costs[k]);
      ASSERT_EQ(d.len[1 + k], 1);
      EXPECT_EQ(d.coef[d.beg[1 + k]], 1.0);
      EXPECT_EQ(d.rows[d.beg[1 + k]], 0);
      // YL is [0, inf), YU is (-inf, 0]; when both exist YL comes first.
      const bool is_yl = (nb == 2) ? k == 0 : (c.bound_costs[k] == c.lo && c.lo != 0);
      if (is_yl) {
        EXPECT_EQ(d.lb[1 + k], 0.0);
        EXPECT_GE(d.ub[1 + k], kInf);
      } else {
        EXPECT_LE(d.lb[1 + k], -kInf);
        EXPECT_EQ(d.ub[1 + k], 0.0);
      }
    }
  }
}

TEST_F(ExplicitDualTest, NamesComeFromTheOtherSide) {
  load_one_row(1, {2, 0}, {5, kInf});
  char r0[] = "DEMAND";
  char *rown[] = {r0};
  ASSERT_EQ(ZQloadNameData(p_, "TINY", nullptr, nullptr, nullptr, nullptr, rown, nullptr, nullptr),
            0);
  ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
  ASSERT_EQ(d_->nvars, 3);
  char name[256];
  ASSERT_EQ(ZQgetVariableNamej(d_, 0, name), 0);
  EXPECT_STREQ(name, "DEMAND");
  ASSERT_EQ(ZQgetVariableNamej(d_, 1, name), 0);
  EXPECT_STREQ(name, "YL_X0000000");
  ASSERT_EQ(ZQgetVariableNamej(d_, 2, name), 0);
  EXPECT_STREQ(name, "YU_X0000000");
  // Without column names in the primal the dual has no row names.
  EXPECT_EQ(d_->rowname_buf, nullptr);
}

TEST_F(ExplicitDualTest, RefusesNullAndUnloadedModels) {
  EXPECT_EQ(ZQgetDualModel(nullptr, d_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetDualModel(p_, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQgetDualModel(p_, d_), ZQERR_INFO_NOT_AVAILABLE);
  EXPECT_EQ(d_->status, ZQ_STATUS_UNLOADED);
  load_one_row(1, {0}, {kInf});
  EXPECT_EQ(ZQgetDualModel(p_, p_), ZQERR_ERROR_IN_INPUT);
  ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
  // A model that already holds data is not overwritten.
  EXPECT_EQ(ZQgetDualModel(p_, d_), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_EQ(d_->ncons, 1);
}

// Strong duality: the dual's optimum equals the primal's (without the
// primal's objective constant), for minimizing and maximizing primals.
TEST_F(ExplicitDualTest, DualOptimumEqualsPrimalOptimum) {
  // min -3 x0 - 2 x1 + 1.5 x2, x0 + x1 + x2 <= 4, x0 + 3 x1 >= 2, x0 - x2 = 1,
  // 0 <= x0 <= 3, -1 <= x1 <= 2, x2 free.
  double c[] = {-3, -2, 1.5}, b[] = {4, 2, 1}, lb[] = {0, -1, -kInf}, ub[] = {3, 2, kInf};
  double a[] = {1, 1, 1, 1, 3, 1, -1};
  int beg[] = {0, 3, 5, 7}, len[] = {3, 2, 2}, rows[] = {0, 1, 2, 0, 1, 0, 2};
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    TearDown();
    SetUp();
    ASSERT_EQ(ZQloadLPData(p_, 3, 3, sense, 10.0, c, b, "LGE", 7, beg, len, a, rows, lb, ub), 0);
    ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 1), 0);
    int ps = 0, ds = 0;
    ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_DSIMPLEX, &ps), 0);
    ASSERT_EQ(ps, ZQ_STATUS_BASIC_OPTIMAL);
    ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
    ASSERT_EQ(ZQoptimize(d_, ZQ_METHOD_PSIMPLEX, &ds), 0);
    ASSERT_EQ(ds, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(d_->sol->pobj, p_->sol->pobj - 10.0, 1e-9);
  }
}

// The host's log function keeps its own data through the dual: the dual
// model logs with the primal's function and the primal's data pointer.
int count_lines(ZQmodel *, const char *, void *data) {
  ++*static_cast<int *>(data);
  return 0;
}

TEST_F(ExplicitDualTest, HostLogFunctionKeepsItsDataInTheDualModel) {
  double c[] = {-3, -2, 1.5}, b[] = {4, 2, 1}, lb[] = {0, -1, -kInf}, ub[] = {3, 2, kInf};
  double a[] = {1, 1, 1, 1, 3, 1, -1};
  int beg[] = {0, 3, 5, 7}, len[] = {3, 2, 2}, rows[] = {0, 1, 2, 0, 1, 0, 2};
  ASSERT_EQ(ZQloadLPData(p_, 3, 3, 1, 0.0, c, b, "LGE", 7, beg, len, a, rows, lb, ub), 0);
  int lines = 0;
  ASSERT_EQ(ZQsetModelLogfunc(p_, &count_lines, &lines), 0);
  ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
  const int before = lines;
  int ds = 0;
  ASSERT_EQ(ZQoptimize(d_, ZQ_METHOD_PSIMPLEX, &ds), 0);
  EXPECT_GT(lines, before);
  ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 2), 0);
  lines = 0;
  int ps = 0;
  ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_DSIMPLEX, &ps), 0);
  EXPECT_EQ(ps, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_GT(lines, 0);
}

TEST_F(ExplicitDualTest, NetlibDualOptimaMatch) {
  const std::string dir = std::string(TARVO_TEST_DATA_DIR) + "/netlib/";
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend"}) {
    SCOPED_TRACE(name);
    const std::string path = dir + name + ".mps.gz";
    if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
    TearDown();
    SetUp();
    ASSERT_EQ(ZQreadMPSFile(p_, path.c_str(), 0), 0);
    ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 1), 0);
    int ps = 0, ds = 0;
    ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_DSIMPLEX, &ps), 0);
    ASSERT_EQ(ZQgetDualModel(p_, d_), 0);
    ASSERT_EQ(ZQoptimize(d_, ZQ_METHOD_DSIMPLEX, &ds), 0);
    ASSERT_EQ(ds, ZQ_STATUS_BASIC_OPTIMAL);
    EXPECT_NEAR(d_->sol->pobj, p_->sol->pobj - p_->objconst,
                1e-7 * std::max(1.0, std::fabs(p_->sol->pobj)));
  }
}

// ---------------------------------------------------------------------------
// Solving through the dual.

TEST_F(ExplicitDualTest, ForcedDualOrientationSolvesAndRestoresParameters) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/netlib/afiro.mps.gz";
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
  ASSERT_EQ(ZQreadMPSFile(p_, path.c_str(), 0), 0);
  ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_SCALE, 3), 0);
  ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRELEVEL, 6), 0);
  int status = 0;
  ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(p_->sol->pobj, -4.647531429e+02, 1e-6);
  int v = 0;
  ASSERT_EQ(ZQgetModelIntParameter(p_, ZQ_IPARAM_LP_SCALE, &v), 0);
  EXPECT_EQ(v, 3);
  ASSERT_EQ(ZQgetModelIntParameter(p_, ZQ_IPARAM_LP_PRELEVEL, &v), 0);
  EXPECT_EQ(v, 6);
  ASSERT_EQ(ZQgetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(p_->SplexPam_->inDual, 0);
}

TEST_F(ExplicitDualTest, InfeasibleDualMakesThePrimalUnbounded) {
  // min -x0 with x0 - x1 >= 0, x >= 0: unbounded; its dual is infeasible.
  double c[] = {-1, 0}, b[] = {0}, lb[] = {0, 0}, ub[] = {kInf, kInf}, a[] = {1, -1};
  int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(p_, 1, 2, 1, 0.0, c, b, "G", 2, beg, len, a, rows, lb, ub), 0);
  int status = 0;
  ASSERT_EQ(ZQIoptimizeDual(p_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_TRUE(status == ZQ_STATUS_UNBOUNDED || status == ZQ_STATUS_INFORUNB) << status;
}

int stop_on(ZQmodel *model, int, void *data) { return model == data ? -1 : 0; }

// The reoptimization of the primal is the last solve; its error is the
// call's result.
TEST_F(ExplicitDualTest, ReoptimizationErrorIsReturned) {
  load_one_row(1, {0, 0}, {kInf, kInf});
  ASSERT_EQ(ZQsetCallback(p_, stop_on, p_), 0);
  int status = 0;
  EXPECT_EQ(ZQIoptimizeDual(p_, ZQ_METHOD_FREE, &status), ZQERR_USER_INTERRUPT);
  EXPECT_EQ(p_->SplexPam_->inDual, 0);
}

// ---------------------------------------------------------------------------
// Orientation after the presolve: a host's call with the orientation left to
// the solver orients what its presolve leaves.

// Tall LPs of 3000 'G' rows over 100 nonnegative columns (m > 3n, so the
// orientation rule picks the dual of the model as loaded). With `reducible`
// all but the first 100 rows are singletons x_j >= l, which the presolve
// turns into bounds, leaving a child of at most 100 rows; otherwise every
// row has three entries on its own set of columns with coefficients of its
// own, and the presolve finds nothing to remove.
struct TallLp {
  static constexpr int m = 3000, n = 100;
  std::vector<double> cost, rhs, coef;
  std::vector<std::vector<std::pair<int, double>>> row;  // per row: column, coefficient
  std::string types = std::string(m, 'G');

  explicit TallLp(bool reducible) : cost(n), rhs(m), row(m) {
    for (int j = 0; j < n; ++j) cost[j] = 1.0 + (j * 37 % 11) / 10.0;
    for (int i = 0; i < m; ++i) {
      if (reducible && i >= n) {
        row[i] = {{i % n, 1.0}};
        rhs[i] = (i * 7 % 13) / 10.0;
      } else if (reducible) {
        row[i] = {{i, 1.0}, {(i + 1) % n, 2.0}};
        rhs[i] = 1.0 + i % 5;
      } else {
        // Three columns at strides set by the row's block of 100, so rows
        // on the same first column differ in the second.
        const int a = i % n, b = (a + 1 + (i / n) % 49) % n, c = (b + 1 + (i / n) % 47) % n;
        row[i] = {{a, 1.0 + (i % 7) / 8.0}, {b, 1.0 + (i % 5) / 4.0}, {c, 0.5 + (i % 3) / 2.0}};
        rhs[i] = 1.0 + (i * 11 % 17) / 4.0;
      }
    }
  }

  void load(ZQmodel *md) const {
    std::vector<std::vector<std::pair<int, double>>> col(n);
    for (int i = 0; i < m; ++i)
      for (const auto &[j, a] : row[i]) col[j].push_back({i, a});
    std::vector<int> beg(n + 1, 0), len(n), rows;
    std::vector<double> vals;
    for (int j = 0; j < n; ++j) {
      beg[j] = static_cast<int>(rows.size());
      for (const auto &[i, a] : col[j]) rows.push_back(i), vals.push_back(a);
      len[j] = static_cast<int>(rows.size()) - beg[j];
    }
    beg[n] = static_cast<int>(rows.size());
    std::vector<double> lb(n, 0.0), ub(n, kInf);
    ASSERT_EQ(ZQloadLPData(md, m, n, 1, 0.0, cost.data(), rhs.data(), types.c_str(),
                           static_cast<int>(rows.size()), beg.data(), len.data(), vals.data(),
                           rows.data(), lb.data(), ub.data()),
              0);
  }

  // Largest violation of the rows and bounds at x, and c'x.
  std::pair<double, double> check(const std::vector<double> &x) const {
    double viol = 0, obj = 0;
    for (int j = 0; j < n; ++j) viol = std::max(viol, -x[j]), obj += cost[j] * x[j];
    for (int i = 0; i < m; ++i) {
      double act = 0;
      for (const auto &[j, a] : row[i]) act += a * x[j];
      viol = std::max(viol, rhs[i] - act);
    }
    return {viol, obj};
  }
};

int collect_log(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

struct OrientCase {
  const char *what;
  bool reducible;
  int prob;      // ZQ_IPARAM_PROB_TO_SOLVE
  int prelevel;  // -1: the default presolve
  bool dual;     // solved through the explicit dual
};

TEST_F(ExplicitDualTest, OrientationFollowsWhatThePresolveLeaves) {
  const OrientCase cases[] = {
      {"unreduced: the model's own orientation", false, 0, -1, true},
      {"reduced to a short child: the primal on the child", true, 0, -1, false},
      {"reduced, presolve off: the model's own orientation", true, 0, 0, true},
      {"reduced, the dual forced", true, 2, -1, true},
      {"unreduced, the dual forced", false, 2, -1, true},
      {"unreduced, the primal forced", false, 1, -1, false},
  };
  for (bool reducible : {false, true}) {
    const TallLp lp(reducible);
    // The reference: the primal forced, presolve off.
    TearDown();
    SetUp();
    lp.load(p_);
    ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 1), 0);
    ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
    int status = 0;
    ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_FREE, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
    const double ref = p_->sol->pobj;
    for (const OrientCase &c : cases) {
      if (c.reducible != reducible) continue;
      SCOPED_TRACE(c.what);
      TearDown();
      SetUp();
      lp.load(p_);
      std::string log;
      ASSERT_EQ(ZQsetModelLogfunc(p_, &collect_log, &log), 0);
      ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
      ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, c.prob), 0);
      if (c.prelevel >= 0) {
        ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRELEVEL, c.prelevel), 0);
      }
      ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_FREE, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
      EXPECT_EQ(log.find("Constructing the explicit dual") != std::string::npos, c.dual);
      // The presolve keeps a child only where it reduced the model and ran.
      EXPECT_EQ(p_->prep_model != nullptr, c.reducible && c.prelevel != 0 && c.prob != 2);
      std::vector<double> x(TallLp::n);
      ASSERT_EQ(ZQgetPrimalSolution(p_, x.data()), 0);
      const auto [viol, obj] = lp.check(x);
      EXPECT_LT(viol, 1e-7);
      EXPECT_NEAR(obj, ref, 1e-7 * (1 + std::fabs(ref)));
      EXPECT_NEAR(p_->sol->pobj, ref, 1e-7 * (1 + std::fabs(ref)));
      int v = -1;
      ASSERT_EQ(ZQgetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, &v), 0);
      EXPECT_EQ(v, c.prob);
      // The basis the call leaves is an optimal basis of the model itself:
      // the primal restarted from it takes no step.
      std::vector<int> cbas(TallLp::n), rbas(TallLp::m);
      ASSERT_EQ(ZQgetBasis(p_, cbas.data(), rbas.data()), 0);
      ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_PROB_TO_SOLVE, 1), 0);
      ASSERT_EQ(ZQsetModelIntParameter(p_, ZQ_IPARAM_LP_PRELEVEL, 0), 0);
      ASSERT_EQ(ZQloadBasis(p_, cbas.data(), rbas.data()), 0);
      ASSERT_EQ(ZQoptimize(p_, ZQ_METHOD_PSIMPLEX, &status), 0);
      EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
      int iters = -1;
      ASSERT_EQ(ZQgetInfo(p_, ZQ_IINFO_SIM_ITER, &iters), 0);
      EXPECT_EQ(iters, 0);
    }
  }
}

TEST_F(ExplicitDualTest, DualSolveRefusesNullAndUnloaded) {
  EXPECT_EQ(ZQIoptimizeDual(nullptr, 0, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQIoptimizeDual(p_, 0, nullptr), ZQERR_MODEL_NOT_LOADED);
}

}  // namespace
