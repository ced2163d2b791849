// Outcome statuses of small LPs without an optimum: a model without a feasible
// point is never reported unbounded, a feasible one never infeasible, and with
// IUSOL set the undecided status is always settled. Every model runs with the
// presolve off, on, and replaced by the simplex's own LP presolve; with the
// free method, the primal and the dual; with IUSOL 0 and 1; on one thread and
// as a concurrent run on two; directly and through its explicit dual; and as
// a maximisation of its negated objective. An unbounded outcome comes with a
// ray that is an improving direction of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

enum class Truth { kInfeasible, kUnbounded, kOptimal };

// A small LP with a dense matrix, row by row.
struct SmallLp {
  const char *name;
  std::vector<double> cost, lb, ub;
  std::vector<std::vector<double>> rows;
  std::string types;
  std::vector<double> rhs;
  Truth truth;
};

const SmallLp kModels[] = {
    // min -x1 st x2 >= 1, x2 <= 0; x1 >= 0 in no row: the objective falls
    // without end along x1, yet no point is feasible.
    {"infeasible with a dual-infeasible column",
     {-1, 0},
     {0, 0},
     {kInf, kInf},
     {{0, 1}, {0, 1}},
     "GL",
     {1, 0},
     Truth::kInfeasible},
    {"feasible and unbounded",
     {-1, -1},
     {0, 0},
     {kInf, kInf},
     {{1, -1}},
     "L",
     {1},
     Truth::kUnbounded},
    {"infeasible and dual feasible",
     {1, 1},
     {0, 0},
     {kInf, kInf},
     {{1, 1}},
     "L",
     {-1},
     Truth::kInfeasible},
    // Columns 0 and 1 are in no row, with costs -1 and +1.
    {"empty columns, feasible rows",
     {-1, 1, 1, 1},
     {0, 0, 0, 0},
     {kInf, kInf, kInf, kInf},
     {{0, 0, 1, 1}},
     "G",
     {1},
     Truth::kUnbounded},
    {"empty columns, infeasible rows",
     {-1, 1, 1, 1},
     {0, 0, 0, 0},
     {kInf, kInf, kInf, kInf},
     {{0, 0, 1, 1}, {0, 0, 1, 1}},
     "GL",
     {1, 0},
     Truth::kInfeasible},
    // Row 0 is free (an objective-like row that binds nothing).
    {"free row, unbounded",
     {-1, 0},
     {0, 0},
     {kInf, 4},
     {{1, 1}, {0, 1}},
     "NL",
     {0, 3},
     Truth::kUnbounded},
    {"free row, infeasible",
     {-1, 0},
     {0, 0},
     {kInf, kInf},
     {{1, 1}, {0, 1}, {0, 1}},
     "NGL",
     {0, 2, 1},
     Truth::kInfeasible},
    // Column 0 is fixed at 2, so x1 <= -1 is asked of a nonnegative column.
    {"fixed column, infeasible",
     {0, 0, -1},
     {2, 0, 0},
     {2, kInf, kInf},
     {{1, 1, 0}},
     "L",
     {1},
     Truth::kInfeasible},
    {"fixed column, unbounded",
     {0, 0, -1},
     {0.5, 0, 0},
     {0.5, kInf, kInf},
     {{1, 1, 0}},
     "L",
     {1},
     Truth::kUnbounded},
    // min -x st x >= 2, x free: the basic column runs off along the slack
    // of the 'G' row, whose dual is negative there.
    {"unbounded along the slack of a >= row",
     {-1},
     {-kInf},
     {kInf},
     {{1}},
     "G",
     {2},
     Truth::kUnbounded},
    {"bounded optimum",
     {-1, -1},
     {0, 0},
     {kInf, kInf},
     {{1, 2}, {3, 1}},
     "LL",
     {4, 6},
     Truth::kOptimal},
};

class InfeasibleUnbounded : public tarvo_test::EnvModelTest {
 protected:
  // Loads LP, negating the objective for a maximisation.
  void load(const SmallLp &lp, int sense) {
    const int n = static_cast<int>(lp.cost.size()), m = static_cast<int>(lp.rows.size());
    std::vector<int> beg(n + 1, 0), len(n, 0), idx;
    std::vector<double> val, c(lp.cost);
    for (int j = 0; j < n; ++j) {
      beg[j] = static_cast<int>(idx.size());
      for (int i = 0; i < m; ++i) {
        if (lp.rows[i][j] == 0) continue;
        idx.push_back(i);
        val.push_back(lp.rows[i][j]);
      }
      len[j] = static_cast<int>(idx.size()) - beg[j];
      if (sense == ZQ_MAX) c[j] = -c[j];
    }
    beg[n] = static_cast<int>(idx.size());
    idx.push_back(0);
    val.push_back(0);
    ASSERT_EQ(
        ZQloadLPData(model_, m, n, sense, 0.0, c.data(), lp.rhs.data(), lp.types.c_str(), beg[n],
                     beg.data(), len.data(), val.data(), idx.data(), lp.lb.data(), lp.ub.data()),
        0);
  }

  // The column part of the ray keeps every row and bound and improves the
  // objective in the model's sense.
  void expect_improving_ray(const SmallLp &lp, int sense) {
    const int n = static_cast<int>(lp.cost.size()), m = static_cast<int>(lp.rows.size());
    std::vector<double> r(n, 0), rr(std::max(m, 1), 0);
    int enter = -99;
    ASSERT_EQ(ZQgetExtremeRay(model_, &enter, r.data(), rr.data()), 0);
    const double eps = 1e-9;
    double norm = 0, slope = 0;
    for (int j = 0; j < n; ++j) {
      norm = std::max(norm, std::fabs(r[j]));
      slope += (sense == ZQ_MAX ? -lp.cost[j] : lp.cost[j]) * r[j];
      if (lp.lb[j] > -kInf) {
        EXPECT_GE(r[j], -eps) << "column " << j;
      }
      if (lp.ub[j] < kInf) {
        EXPECT_LE(r[j], eps) << "column " << j;
      }
    }
    EXPECT_GT(norm, eps);
    EXPECT_LT(sense * slope, -eps);
    for (int i = 0; i < m; ++i) {
      double a = 0;
      for (int j = 0; j < n; ++j) a += lp.rows[i][j] * r[j];
      if (lp.types[i] == 'L') {
        EXPECT_LE(a, eps) << "row " << i;
      }
      if (lp.types[i] == 'G') {
        EXPECT_GE(a, -eps) << "row " << i;
      }
      if (lp.types[i] == 'E') {
        EXPECT_NEAR(a, 0, eps) << "row " << i;
      }
    }
  }
};

// The simplex's own LP presolve in place of the continuous one.
constexpr int kLowMemoryPresolve = 8192 | 254;

// One way of solving a model: the parameters that pick its route (presolve
// 0 off, 1 the default, 2 the low-memory route).
struct Route {
  int presolve, method, iusol, threads, orient;
  std::string name() const {
    return "presolve " + std::to_string(presolve) + ", method " + std::to_string(method) +
           ", iusol " + std::to_string(iusol) + ", threads " + std::to_string(threads) +
           ", orientation " + std::to_string(orient);
  }
};

std::vector<Route> all_routes() {
  std::vector<Route> out;
  for (int presolve : {0, 1, 2})
    for (int method : {ZQ_METHOD_FREE, ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX})
      for (int iusol : {0, 1})
        for (int threads : {1, 2})
          for (int orient : {0, 2}) out.push_back({presolve, method, iusol, threads, orient});
  return out;
}

TEST_F(InfeasibleUnbounded, StatusesFollowFeasibilityOnEveryRoute) {
  const std::vector<Route> routes = all_routes();
  for (const SmallLp &lp : kModels) {
    for (int sense : {ZQ_MIN, ZQ_MAX}) {
      for (const Route &rt : routes) {
        SCOPED_TRACE(std::string(lp.name) + (sense == ZQ_MAX ? ", max, " : ", min, ") + rt.name());
        TearDown();
        SetUp();
        load(lp, sense);
        if (rt.presolve != 1) {
          const int level = rt.presolve == 0 ? 0 : kLowMemoryPresolve;
          ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRELEVEL, level), 0);
        }
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, rt.iusol), 0);
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, rt.threads), 0);
        ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_PROB_TO_SOLVE, rt.orient), 0);
        int status = -1;
        ASSERT_EQ(ZQoptimize(model_, rt.method, &status), 0);
        switch (lp.truth) {
          case Truth::kInfeasible:
            EXPECT_TRUE(status == ZQ_STATUS_INFEASIBLE ||
                        (!rt.iusol && status == ZQ_STATUS_INFORUNB))
                << status;
            break;
          case Truth::kUnbounded:
            EXPECT_TRUE(status == ZQ_STATUS_UNBOUNDED ||
                        (!rt.iusol && status == ZQ_STATUS_INFORUNB))
                << status;
            break;
          case Truth::kOptimal:
            EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
            break;
        }
        if (status == ZQ_STATUS_UNBOUNDED) {
          expect_improving_ray(lp, sense);
        } else if (status == ZQ_STATUS_INFEASIBLE || status == ZQ_STATUS_INFORUNB) {
          int enter = 0;
          std::vector<double> r(lp.cost.size());
          EXPECT_EQ(ZQgetExtremeRay(model_, &enter, r.data(), nullptr), ZQERR_INFO_NOT_AVAILABLE);
        }
      }
    }
  }
}

}  // namespace
