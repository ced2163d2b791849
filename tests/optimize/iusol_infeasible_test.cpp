// An LP reported infeasible by default stays infeasible when the host asks
// for a settled answer (ZQ_IPARAM_SOLVER_IUSOL 1), at every LP presolve
// level. The fixture (189 rows, 183 columns, sparse integer data with free,
// fixed and boxed columns) made the primal's phase-1 mode prove the
// infeasibility on zero costs and then end "infeasible or unbounded" on the
// true costs; a sweep of random models of the same kind follows, and a
// reduced model whose solve breaks down numerically.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

int seam_calls = 0;
constexpr int kDefaultLevel = -1;  // the model's own presolve level
const int kLevels[] = {0, 2, 4, 8, 16, 32, 64, 128, 254, 256, 510, 512, 1022, 2046};

class IusolInfeasible : public tarvo_test::EnvModelTest {
 protected:
  void fresh() {
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  int solve(int level, int iusol) {
    if (level != kDefaultLevel) {
      EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, level), 0);
    }
    EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, iusol), 0);
    int st = -1;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &st), 0);
    return st;
  }
};

TEST_F(IusolInfeasible, FixtureStaysInfeasibleAtEveryPresolveLevel) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/iusol_infeasible_lp.mps.gz";
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  ASSERT_EQ(solve(kDefaultLevel, 0), ZQ_STATUS_INFEASIBLE);
  for (int level : kLevels) {
    SCOPED_TRACE("presolve level " + std::to_string(level));
    fresh();
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
    EXPECT_EQ(solve(level, 1), ZQ_STATUS_INFEASIBLE);
    // Statuses of the block agree, and no point is offered as the answer.
    int primal = -1;
    ASSERT_EQ(ZQgetSolutionStatus(model_, &primal), 0);
    EXPECT_EQ(primal, ZQ_STATUS_INFEASIBLE);
    double obj = 0;
    EXPECT_EQ(ZQgetObjective(model_, &obj), ZQERR_INFO_NOT_AVAILABLE);
  }
}

// A random sparse LP: 40 to 120 rows and columns, coefficients in [-4, 4],
// free, boxed, fixed, upper-bounded and nonnegative columns, rows of each
// sense; most come out infeasible.
struct RandomLp {
  int m = 0, n = 0;
  std::vector<double> c, b, lb, ub, val;
  std::vector<int> beg, len, row;
  std::string types;
};

RandomLp random_lp(std::mt19937 &g) {
  std::uniform_int_distribution<int> dim(40, 120), coef(-4, 4), pct(0, 99);
  RandomLp p;
  p.m = dim(g), p.n = dim(g);
  for (int j = 0; j < p.n; ++j) {
    p.c.push_back(coef(g));
    const int k = pct(g);
    double l = 0, u = 1e30;
    if (k < 15)
      l = -1e30;
    else if (k < 30)
      l = coef(g), u = l + pct(g) % 5;
    else if (k < 40)
      l = u = coef(g);
    else if (k < 50)
      l = -1e30, u = coef(g);
    p.lb.push_back(l), p.ub.push_back(u);
    p.beg.push_back(static_cast<int>(p.row.size()));
    for (int i = 0; i < p.m; ++i)
      if (pct(g) < 5)
        if (const int v = coef(g)) p.row.push_back(i), p.val.push_back(v);
    p.len.push_back(static_cast<int>(p.row.size()) - p.beg.back());
  }
  p.beg.push_back(static_cast<int>(p.row.size()));
  for (int i = 0; i < p.m; ++i) p.types += "LGE"[pct(g) % 3], p.b.push_back(2 * coef(g));
  return p;
}

TEST_F(IusolInfeasible, RandomInfeasibleModelsStayInfeasible) {
  constexpr int kModels = 60;
  std::mt19937 g(6);
  int infeasible = 0;
  for (int k = 0; k < kModels; ++k) {
    const RandomLp p = random_lp(g);
    auto load = [&] {
      fresh();
      ASSERT_EQ(ZQloadLPData(model_, p.m, p.n, ZQ_MIN, 0.0, p.c.data(), p.b.data(), p.types.c_str(),
                             static_cast<int>(p.row.size()), p.beg.data(), p.len.data(),
                             p.val.data(), p.row.data(), p.lb.data(), p.ub.data()),
                0);
    };
    load();
    if (solve(kDefaultLevel, 0) != ZQ_STATUS_INFEASIBLE) continue;
    ++infeasible;
    for (int level : {0, 254, 2046}) {
      SCOPED_TRACE("model " + std::to_string(k) + ", presolve level " + std::to_string(level));
      load();
      EXPECT_EQ(solve(level, 1), ZQ_STATUS_INFEASIBLE);
    }
  }
  EXPECT_GT(infeasible, kModels / 2);
}

// The reduced model's solve breaks down numerically (as it does on some
// badly scaled infeasible models): the postsolve then has no status to map.
// With a settled answer asked for, the model itself is solved and found
// infeasible; without, the breakdown is reported as it is.
int breaks_down(ZQmodel *) {
  ++seam_calls;
  return ZQERR_NUMERIC_INSTABILITY;
}

// The fixture: afiro with one more row asking for an objective one below its
// optimum. The presolve reduces afiro but cannot see that row's conflict.
TEST_F(IusolInfeasible, ReducedSolveBreakingDownIsSettledOnTheModel) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/netlib/afiro.mps.gz";
  auto load = [&] {
    fresh();
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
    int n = 0;
    ASSERT_EQ(ZQgetInfo(model_, ZQ_IINFO_NUM_VARS, &n), 0);
    std::vector<double> c(static_cast<size_t>(n));
    std::vector<int> cols;
    std::vector<double> coef;
    for (int j = 0; j < n; ++j) {
      ASSERT_EQ(ZQgetObjectivej(model_, j, &c[static_cast<size_t>(j)]), 0);
      if (c[static_cast<size_t>(j)] != 0) cols.push_back(j), coef.push_back(c[static_cast<size_t>(j)]);
    }
    const int beg[2] = {0, static_cast<int>(cols.size())};
    const double rhs = -464.7531 - 1.0;
    ASSERT_EQ(ZQaddConstraints(model_, 1, "L", nullptr, beg, coef.data(), cols.data(), &rhs), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, 254), 0);
  };
  load();
  ASSERT_EQ(solve(kDefaultLevel, 0), ZQ_STATUS_INFEASIBLE);
  struct Seam {
    Seam() { presolved_child_solve_seam = breaks_down; }
    ~Seam() { presolved_child_solve_seam = nullptr; }
  } seam;
  for (int iusol : {1, 0}) {
    SCOPED_TRACE("IUSOL " + std::to_string(iusol));
    load();
    seam_calls = 0;
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, iusol), 0);
    int st = -1;
    const int rc = ZQoptimize(model_, ZQ_METHOD_FREE, &st);
    ASSERT_GT(seam_calls, 0) << "the presolve left no reduced model to solve";
    if (iusol) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
    } else {
      EXPECT_EQ(rc, ZQERR_NUMERIC_INSTABILITY);
    }
  }
}

}  // namespace
