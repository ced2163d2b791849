// MIPs whose LP relaxation is unbounded: the search may answer UNBOUNDED only
// when an integer-feasible point exists. Without one it answers "infeasible
// or unbounded", or, when ZQ_IPARAM_SOLVER_IUSOL asks for a settled answer,
// runs a feasibility search and answers INFEASIBLE or UNBOUNDED. The answer
// must not change with the MIP presolve. A table over presolve and IUSOL on
// the smallest case, then a sweep of random models whose integer part the
// shared oracle enumerates, with a ray of two continuous columns that leaves
// the integer part's rows as they are (so the relaxation is unbounded whenever it is
// feasible).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/tree_search.h"
#include "common/mip_oracle.h"
#include "tarvo.h"

namespace {

using tarvo_test::DenseMip;

constexpr double kInf = 1e30;
constexpr int kPresolveOff = 0;
constexpr int kPresolveDefault = -1;  // leave the model's default level

class UnboundedRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    tarvo_test::keep_tree_search(env_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  void TearDown() override {
    if (model_) ZQdeleteModel(&model_);
    if (env_) ZQdeleteEnv(&env_);
  }
  // A new model for each case: a model takes its data once.
  void fresh() {
    if (model_) ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0), 0);
  }
  void settings(int prelevel, int iusol) {
    if (prelevel != kPresolveDefault) {
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, prelevel), 0);
    }
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IUSOL, iusol), 0);
  }
  int solve() {
    int st = -1;
    EXPECT_EQ(ZQsolveMIP(model_, &st), 0);
    int info = -1;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_IINFO_MIP_STATUS, &info), 0);
    EXPECT_EQ(info, st);
    return st;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// min -x subject to y1 + y2 = rhs and y1 - y2 = 0, y1 and y2 integer in
// [0, 5], x >= 0 (x in no row); rhs -1 stands for the row y1 + y2 >= 1.
// With rhs 1 only y1 = y2 = 1/2 meets both rows: no integer point, and
// neither row alone shows it, so the tightening before the root leaves the
// question to the search.
void load_ray_model(ZQmodel *m, double rhs) {
  const bool at_least = rhs < 0;
  double c[3] = {-1.0, 0.0, 0.0}, b[2] = {at_least ? 1.0 : rhs, 0.0}, lb[3] = {0, 0, 0},
         ub[3] = {kInf, 5, 5};
  int beg[4] = {0, 0, 2, 4}, len[3] = {0, 2, 2}, rows[4] = {0, 1, 0, 1};
  double vals[4] = {1.0, 1.0, 1.0, -1.0};
  ASSERT_EQ(ZQloadLPData(m, 2, 3, ZQ_MIN, 0.0, c, b, at_least ? "GE" : "EE", 4, beg, len, vals,
                         rows, lb, ub),
            0);
  ASSERT_EQ(ZQloadVarType(m, "CII"), 0);
}

TEST_F(UnboundedRootTest, UnboundedOnlyWithAnIntegerPoint) {
  struct Case {
    const char *name;
    double rhs;    // 1: no integer y; 2: y1 = y2 = 1; -1: y1 + y2 >= 1
    int prelevel;  // MIP presolve level
    int iusol;     // ZQ_IPARAM_SOLVER_IUSOL
    std::vector<int> allowed;
  };
  // The presolve may prove the integer part empty.
  const std::vector<int> undecided = {ZQ_STATUS_INFORUNB, ZQ_STATUS_INFEASIBLE};
  const Case cases[] = {
      {"no point, presolve off", 1, kPresolveOff, 0, {ZQ_STATUS_INFORUNB}},
      {"no point, presolve on", 1, kPresolveDefault, 0, undecided},
      {"no point, presolve off, settled", 1, kPresolveOff, 1, {ZQ_STATUS_INFEASIBLE}},
      {"no point, presolve on, settled", 1, kPresolveDefault, 1, {ZQ_STATUS_INFEASIBLE}},
      {"integer point, presolve off", 2, kPresolveOff, 0, {ZQ_STATUS_UNBOUNDED}},
      {"integer point, presolve on", 2, kPresolveDefault, 0, {ZQ_STATUS_UNBOUNDED}},
      // y1 + y2 >= 1: the search may or may not meet an integer point.
      {"inequality, presolve off", -1, kPresolveOff, 0, {ZQ_STATUS_UNBOUNDED, ZQ_STATUS_INFORUNB}},
      {"inequality, presolve off, settled", -1, kPresolveOff, 1, {ZQ_STATUS_UNBOUNDED}},
      {"integer point, presolve off, settled", 2, kPresolveOff, 1, {ZQ_STATUS_UNBOUNDED}},
      {"integer point, presolve on, settled", 2, kPresolveDefault, 1, {ZQ_STATUS_UNBOUNDED}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    load_ray_model(model_, c.rhs);
    settings(c.prelevel, c.iusol);
    const int st = solve();
    EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), st), c.allowed.end())
        << "status " << st;
    // The model itself is left as loaded.
    double lb[3] = {0, 0, 0}, ub[3] = {0, 0, 0}, obj[3] = {0, 0, 0};
    ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, obj, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, lb, ub),
              0);
    EXPECT_EQ(obj[0], -1.0);
    EXPECT_EQ(ub[1], 5.0);
    EXPECT_EQ(ub[2], 5.0);
  }
}

// A random integer part (3 columns in [0, 3], 2 or 3 rows) with the ray
// z = w = t >= 0 added in a row of its own, the objective -z + w/2.
struct RayMip {
  DenseMip ints;  // the integer part, as the oracle sees it
  DenseMip full;  // with z and w appended
};

RayMip random_ray_mip(std::mt19937 &rng) {
  std::uniform_int_distribution<int> coef(-3, 3), rows(2, 3), rhs(-4, 6), sense(0, 2);
  RayMip r;
  const int n = 3, m = rows(rng);
  std::vector<tarvo_test::DenseRow> dr;
  for (int i = 0; i < m; ++i) {
    tarvo_test::DenseRow row;
    for (int j = 0; j < n; ++j) row.coef.push_back(coef(rng));
    row.coef[static_cast<size_t>(i % n)] = 2.0 * (coef(rng) | 1);  // rows that parity can block
    row.sense = "LGE"[sense(rng)];
    row.rhs = rhs(rng);
    dr.push_back(row);
  }
  r.ints = tarvo_test::make_dense_mip(n, 0, 3, dr);
  std::vector<tarvo_test::DenseRow> fr = dr;
  for (tarvo_test::DenseRow &row : fr) row.coef.insert(row.coef.end(), {0.0, 0.0});
  std::vector<double> ray(n + 2, 0.0);
  ray[n] = 1.0;
  ray[n + 1] = -1.0;
  fr.push_back({ray, 'E', 0.0});  // z = w
  std::vector<double> cost(n + 2, 0.0);
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = coef(rng);
  cost[n] = -1.0;
  cost[n + 1] = 0.5;
  r.full = tarvo_test::make_dense_mip(n + 2, 0, 3, fr, cost);
  r.full.ub[n] = r.full.ub[n + 1] = kInf;
  return r;
}

TEST_F(UnboundedRootTest, RandomModelsAgreeWithTheOracle) {
  constexpr int kModels = 150;
  std::mt19937 rng(20261219);
  int with_point = 0, without = 0, open = 0, settled = 0;
  for (int k = 0; k < kModels; ++k) {
    const RayMip r = random_ray_mip(rng);
    const bool feasible = !tarvo_test::oracle_points(r.ints).empty();
    (feasible ? with_point : without)++;
    int answer[2][2] = {};  // [presolve on][iusol]
    for (int prelevel : {kPresolveOff, kPresolveDefault}) {
      for (int iusol : {0, 1}) {
        SCOPED_TRACE("model " + std::to_string(k) + " presolve " + std::to_string(prelevel) +
                     " iusol " + std::to_string(iusol));
        fresh();
        ASSERT_EQ(tarvo_test::load_dense_mip(model_, r.full, false), 0);
        ASSERT_EQ(ZQloadVarType(model_, "IIICC"), 0);
        settings(prelevel, iusol);
        const int st = solve();
        // Without IUSOL an integer point the search did not meet leaves
        // the answer open; with it, the answer is settled.
        const int truth = feasible ? ZQ_STATUS_UNBOUNDED : ZQ_STATUS_INFEASIBLE;
        if (iusol)
          EXPECT_EQ(st, truth);
        else
          EXPECT_TRUE(st == truth || st == ZQ_STATUS_INFORUNB) << "status " << st;
        (st == ZQ_STATUS_INFORUNB ? open : settled)++;
        answer[prelevel != kPresolveOff][iusol] = st;
      }
    }
    // The presolve changes no settled answer (it may settle an open one).
    const bool open_either =
        answer[0][0] == ZQ_STATUS_INFORUNB || answer[1][0] == ZQ_STATUS_INFORUNB;
    EXPECT_TRUE(open_either || answer[0][0] == answer[1][0]) << "model " << k;
    EXPECT_EQ(answer[0][1], answer[1][1]) << "model " << k;
  }
  // The sweep holds both kinds.
  EXPECT_GT(with_point, 10);
  EXPECT_GT(without, 10);
  std::printf("%d models with an integer point, %d without; %d answers settled, %d open\n",
              with_point, without, settled, open);
}

}  // namespace
