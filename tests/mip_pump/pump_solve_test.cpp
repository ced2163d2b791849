// The pump through ZQsolveMIP: random small mixed models with the pump forced
// on reach the brute-force optimum, and every point the host's MIP callback
// sees is integral and holds every row and bound within 1e-6 (pump points
// among them); after the solve the model reads back as loaded (objective,
// constant, bounds, row types, matrix, column count); the pump's iteration
// and distance are answered as information items 11356 and 11357.
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mixed_box_model.h"
#include "mip_pump/pump_fixture.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kPumpSource = 12;  // source code of pump incumbents (information item 11310)

struct callback_check {
  const BoxModel *M = nullptr;
  int points = 0;
  std::string breach;  // first breach seen
};

int check_point(ZQmodel *, void *data, double, double *x) {
  auto *c = static_cast<callback_check *>(data);
  ++c->points;
  const std::string b = box_point_breach(*c->M, std::vector<double>(x, x + c->M->d.n));
  if (c->breach.empty()) c->breach = b;
  return 0;
}

class PumpSolveTest : public EnvModelTest {
 protected:
  void fresh() {
    ASSERT_NO_FATAL_FAILURE(fresh_model(env_, &model_));
  }
};

TEST_F(PumpSolveTest, RandomModelsWithThePumpForcedOnMeetTheBruteForceOptimum) {
  std::mt19937 rng(20261219u);
  int pump_points = 0, feasible = 0;
  for (int t = 0; t < 40; ++t) {
    const BoxModel M = random_box_model(rng);
    const std::optional<double> opt = box_brute_force(env_, M);
    fresh();
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 2);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    callback_check cc;
    cc.M = &M;
    ZQsetMIPCallback(model_, check_point, &cc);
    int status = 0, source = 0;
    double obj = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0) << "model " << t << "\n" << describe(M);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(model_, 11310, &source);
    pump_points += source == kPumpSource;
    feasible += opt.has_value();
    EXPECT_TRUE(cc.breach.empty()) << "model " << t << ": " << cc.breach << "\n" << describe(M);
    if (!opt) {
      EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << "model " << t << "\n" << describe(M);
      continue;
    }
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL) << "model " << t << "\n" << describe(M);
    EXPECT_NEAR(obj, *opt, 1e-6 * std::fmax(1.0, std::fabs(*opt))) << "model " << t << "\n" << describe(M);
  }
  EXPECT_GT(feasible, 20);
  EXPECT_GT(pump_points, 0);  // the sample must exercise the pump's own points
}

// Model data as ZQgetLPData reads it.
struct lp_data {
  int sense = 0, nvars = 0;
  double constant = 0;
  std::vector<double> cost, rhs, coef, lb, ub;
  std::string types;
  std::vector<int> beg, len, rows;
};

lp_data read_back(ZQmodel *m, int n, int rows, int nnz) {
  lp_data d;
  d.cost.resize(static_cast<size_t>(n)), d.rhs.resize(static_cast<size_t>(rows));
  d.types.assign(static_cast<size_t>(rows) + 1, '\0');
  d.beg.resize(static_cast<size_t>(n) + 1), d.len.resize(static_cast<size_t>(n));
  d.coef.resize(static_cast<size_t>(nnz)), d.rows.resize(static_cast<size_t>(nnz));
  d.lb.resize(static_cast<size_t>(n)), d.ub.resize(static_cast<size_t>(n));
  EXPECT_EQ(ZQgetLPData(m, &d.sense, &d.constant, d.cost.data(), d.rhs.data(), d.types.data(), d.beg.data(),
                        d.len.data(), d.coef.data(), d.rows.data(), d.lb.data(), d.ub.data()),
            0);
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &d.nvars);
  return d;
}

int read_fp_items(ZQmodel *m, void *seen, double, double *) {
  int it = -1;
  double dist = -1;
  if (ZQgetInfo(m, 11356, &it) == 0 && ZQgetInfo(m, 11357, &dist) == 0 && it >= 0 && dist >= 0)
    ++*static_cast<int *>(seen);
  return 0;
}

// A find of the twin hunt with both presolves off: x5 <= 4 x4 is a big-M
// row whose column x5 keeps its own bound 5, and the coefficient-change
// pump raised x5's estimate in that row to 5. Its point x5 = 5, x4 = 1
// held the changed row only, was judged on it, and ended the search
// "optimal" at -40.5 (below the relaxation's -36) for the optimum -35.875.
TEST_F(PumpSolveTest, CoefficientChangePointsAreJudgedOnTheModelsOwnRows) {
  BoxModel M;
  ASSERT_TRUE(parse_box_model("  min -1x0 -1x1 -2.5x2 -1.5x3 -3x4 -4x5 -1x6 -1x7\n"
                              "   -4x4 +1x5 L 0\n"
                              "   -1x0 +2x1 +4x2 -1x3 -3x5 +2x6 +2x7 L 0\n"
                              "  bounds B[0,1] B[0,1] C[-1,3] C[-1,4] B[0,1] I[0,5] B[0,1] B[0,1]\n",
                              &M));
  const std::optional<double> opt = box_brute_force(env_, M);
  ASSERT_TRUE(opt.has_value());
  ASSERT_NEAR(*opt, -35.875, 1e-9);
  for (const int tree_level : {0, -1}) {
    SCOPED_TRACE(tree_level);
    fresh();
    ASSERT_EQ(load_dense_mip(model_, M.d, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, M.types.c_str()), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    if (tree_level >= 0) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, tree_level);
    expect_box_optimum(model_, M, *opt);
  }
}

TEST_F(PumpSolveTest, AfterTheSolveTheModelReadsBackAsLoaded) {
  // Ten binaries in three knapsack rows, a constant, maximised.
  DenseMip d = make_dense_mip(10, 0, 1,
                              {{{3, 5, 7, 2, 4, 6, 8, 3, 5, 2}, 'L', 19.5},
                               {{6, 2, 3, 7, 5, 1, 4, 6, 2, 3}, 'L', 17.5},
                               {{2, 4, 1, 3, 6, 5, 2, 7, 3, 4}, 'G', 2.5}},
                              {9, 8, 11, 7, 9, 8, 12, 8, 7, 5}, -1);
  d.objconst = 3.25;
  int nnz = 0;
  for (double v : d.a) nnz += v != 0;
  for (int mode : {-1, 2}) {
    fresh();
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    const lp_data before = read_back(model_, d.n, d.m, nnz);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, mode);
    int seen = 0;
    ZQsetMIPCallback(model_, read_fp_items, &seen);
    int status = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_GE(seen, 1);
    const lp_data after = read_back(model_, d.n, d.m, nnz);
    EXPECT_EQ(after.sense, before.sense);
    EXPECT_EQ(after.constant, before.constant);
    EXPECT_EQ(after.cost, before.cost);
    EXPECT_EQ(after.rhs, before.rhs);
    EXPECT_EQ(after.types, before.types);
    EXPECT_EQ(after.beg, before.beg);
    EXPECT_EQ(after.len, before.len);
    EXPECT_EQ(after.coef, before.coef);
    EXPECT_EQ(after.rows, before.rows);
    EXPECT_EQ(after.lb, before.lb);
    EXPECT_EQ(after.ub, before.ub);
    EXPECT_EQ(after.nvars, before.nvars);
  }
}

}  // namespace
}  // namespace tarvo_test
