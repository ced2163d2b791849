// The fast enumeration solver through the MIP entry: three independent
// knapsacks (with an objective constant, negated costs, a fixed column, an
// infeasible extra block, enumeration-only solver type), small general
// integer and value-column models, random block-structured models joined by
// dense linking binaries against the oracle (presolve on and off, with and
// without a time limit), and the log lines of the solver and its mini
// solves; the enumeration-only root (solver type 3) against the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "common/tree_search.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

struct MipAnswer {
  int rc = -1, status = -1;
  double obj = 0;
  std::vector<double> x;
};

int count_incumbents(ZQmodel *, void *data, double, double *) {
  ++*static_cast<int *>(data);
  return 0;
}

int keep_lines(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

class FastEnumSolveTest : public EnvModelTest {
 protected:
  MipAnswer solve(int presolve, int n) {
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, presolve ? 4094 : 0);
    ZQsetMIPCallback(model_, count_incumbents, &incumbents_);
    MipAnswer a;
    a.rc = ZQsolveMIP(model_, &a.status);
    if (a.rc == 0) ZQgetMIPSolutionStatus(model_, &a.status);
    a.x.assign(static_cast<size_t>(n), 0);
    if (a.rc == 0 && a.status == ZQ_STATUS_OPTIMAL) ZQgetMIPSolution(model_, &a.obj, a.x.data());
    return a;
  }
  void fresh() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr);
    incumbents_ = 0;
  }
  int incumbents_ = 0;
};

// max 5x1+4x2+3x3+6y1+5y2+4y3+3z1+3z2+3z3 over three knapsacks.
DenseMip three_knapsacks() {
  DenseMip d = make_dense_mip(9, 0, 1,
                              {{{2, 3, 1, 0, 0, 0, 0, 0, 0}, 'L', 5},
                               {{0, 0, 0, 4, 3, 2, 0, 0, 0}, 'L', 5},
                               {{0, 0, 0, 0, 0, 0, 1, 1, 1}, 'L', 2}},
                              {5, 4, 3, 6, 5, 4, 3, 3, 3}, -1);
  return d;
}

DenseMip add_column(DenseMip d, const std::vector<double> &col, double cost, double lb, double ub) {
  DenseMip e = d;
  e.n = d.n + 1;
  e.a.clear();
  for (int i = 0; i < d.m; ++i) {
    for (int j = 0; j < d.n; ++j) e.a.push_back(d.at(i, j));
    e.a.push_back(col[static_cast<size_t>(i)]);
  }
  e.cost.push_back(cost), e.lb.push_back(lb), e.ub.push_back(ub);
  return e;
}

TEST_F(FastEnumSolveTest, ThreeKnapsacksAndTheirVariants) {
  struct Case {
    const char *name;
    DenseMip d;
    int status;
    double obj;
  };
  DenseMip neg = three_knapsacks();
  for (double &c : neg.cost) c = -c;
  neg.objsense = 1;
  DenseMip konst = three_knapsacks();
  konst.objconst = 10;
  // x0 fixed at 1 with weight 1 in the first row and profit 0.5
  const DenseMip fixed0 = add_column(three_knapsacks(), {1, 0, 0}, 0.5, 1, 1);
  // plus u1 + u2 = 3 over two binaries: no point at all
  DenseMip infeas = add_column(add_column(fixed0, {0, 0, 0}, 0, 0, 1), {0, 0, 0}, 0, 0, 1);
  infeas.a.insert(infeas.a.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
  infeas.sense.push_back('E'), infeas.rhs.push_back(3), ++infeas.m;
  const std::vector<Case> cases = {{"plain", three_knapsacks(), ZQ_STATUS_OPTIMAL, 24},
                                   {"constant", konst, ZQ_STATUS_OPTIMAL, 34},
                                   {"negated", neg, ZQ_STATUS_OPTIMAL, -24},
                                   {"fixed column", fixed0, ZQ_STATUS_OPTIMAL, 23.5},
                                   {"infeasible block", infeas, ZQ_STATUS_INFEASIBLE, 0}};
  for (const Case &c : cases)
    for (int pre = 0; pre < 2; ++pre) {
      SCOPED_TRACE(std::string(c.name) + (pre ? " presolved" : ""));
      fresh();
      ASSERT_EQ(load_dense_mip(model_, c.d), 0);
      const MipAnswer a = solve(pre, c.d.n);
      ASSERT_EQ(a.rc, 0);
      EXPECT_EQ(a.status, c.status);
      if (c.status == ZQ_STATUS_OPTIMAL) {
        EXPECT_NEAR(a.obj, c.obj, 1e-9);
        EXPECT_TRUE(oracle_feasible(c.d, a.x, 1e-7));
      } else {
        EXPECT_EQ(incumbents_, 0);
      }
    }
  fresh();
  ASSERT_EQ(load_dense_mip(model_, three_knapsacks()), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 2);
  const MipAnswer a = solve(0, 9);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(a.obj, 24, 1e-9);
}

TEST_F(FastEnumSolveTest, GeneralIntegersAndValueColumns) {
  // min x1+2x2+3x3, x1+x2+x3 = 10, x2-x3 >= 1, integers in [0,7]: 13 at (7,3,0)
  DenseMip g = make_dense_mip(3, 0, 7, {{{1, 1, 1}, 'E', 10}, {{0, 1, -1}, 'G', 1}}, {1, 2, 3});
  ASSERT_EQ(load_dense_mip(model_, g), 0);
  MipAnswer a = solve(0, 3);
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(a.obj, 13, 1e-9);
  EXPECT_NEAR(a.x[0], 7, 1e-9);
  EXPECT_NEAR(a.x[1], 3, 1e-9);
  // min -v, v - 5x1 - 4x2 - 3x3 = 0, 2x1 + 3x2 + x3 <= 5, v free: -9;
  // with v >= 6 in place of free, min v: 7
  DenseMip v = make_dense_mip(4, 0, 1, {{{-5, -4, -3, 1}, 'E', 0}, {{2, 3, 1, 0}, 'L', 5}},
                              {0, 0, 0, -1});
  v.lb[3] = -1e30, v.ub[3] = 1e30;
  struct Case {
    double lb, cost, obj;
  };
  for (const Case &c : {Case{-1e30, -1, -9}, Case{6, 1, 7}}) {
    SCOPED_TRACE(c.obj);
    fresh();
    v.lb[3] = c.lb, v.cost[3] = c.cost;
    ASSERT_EQ(load_dense_mip(model_, v, false), 0);
    ASSERT_EQ(ZQloadVarType(model_, "BBBC"), 0);
    a = solve(0, 4);
    ASSERT_EQ(a.rc, 0);
    EXPECT_EQ(a.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(a.obj, c.obj, 1e-9);
  }
}

// Blocks of 2-4 binaries or small integers with 1-2 rows each; with link
// set, 3-8 dense binaries enter every block's rows.
DenseMip random_blocks(std::mt19937 &rng, int nlink) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int nb = pick(2, 4);
  std::vector<int> size(static_cast<size_t>(nb));
  int n = nlink;
  for (int &s : size) s = pick(2, 4), n += s;
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int j = 0; j < n; ++j) d.cost[static_cast<size_t>(j)] = pick(-6, 6);
  int first = nlink;
  for (int p = 0; p < nb; ++p) {
    const int rows = pick(1, 2);
    for (int r = 0; r < rows; ++r) {
      std::vector<double> row(static_cast<size_t>(n), 0.0);
      double sum = 0;
      for (int j = first; j < first + size[static_cast<size_t>(p)]; ++j)
        row[static_cast<size_t>(j)] = pick(1, 5), sum += row[static_cast<size_t>(j)];
      for (int j = 0; j < nlink; ++j) row[static_cast<size_t>(j)] = pick(-2, 2);
      d.a.insert(d.a.end(), row.begin(), row.end());
      d.sense.push_back(r == 0 ? 'L' : 'G');
      d.rhs.push_back(r == 0 ? std::floor(sum / 2) : 1);
      ++d.m;
    }
    first += size[static_cast<size_t>(p)];
  }
  if (pick(0, 2) == 0) d.ub.back() = 3;  // a small general integer
  d.objsense = pick(0, 1) ? 1 : -1;
  return d;
}

TEST_F(FastEnumSolveTest, RandomBlockModelsMatchTheOracle) {
  std::mt19937 rng(3101);
  for (int t = 0; t < 24; ++t) {
    const int nlink = t % 2 ? std::uniform_int_distribution<int>(3, 8)(rng) : 0;
    const DenseMip d = random_blocks(rng, nlink);
    const std::optional<double> best = oracle_optimum(d);
    for (int pre = 0; pre < 2; ++pre) {
      SCOPED_TRACE("trial " + std::to_string(t) + (pre ? " presolved" : ""));
      fresh();
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      if (t % 4 == 3) ZQsetModelDouParameter(model_, ZQ_DPARAM_MIP_TIMLIM, 100);
      const MipAnswer a = solve(pre, d.n);
      ASSERT_EQ(a.rc, 0);
      if (!best) {
        EXPECT_EQ(a.status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(a.obj, *best, 1e-7);
      EXPECT_TRUE(oracle_feasible(d, a.x, 1e-7));
    }
  }
}

TEST_F(FastEnumSolveTest, LogLinesOfTheSolverAndItsMiniSolves) {
  std::string log;
  ZQsetModelLogfunc(model_, keep_lines, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
  ASSERT_EQ(load_dense_mip(model_, three_knapsacks()), 0);
  const MipAnswer a = solve(0, 9);
  ASSERT_EQ(a.rc, 0);
  EXPECT_NE(log.find("\nStarted fast enumeration solver, (time_lim:-1)"), std::string::npos);
  EXPECT_NE(log.find("\nTerminated fast enumeration solver, MIPstat:"), std::string::npos);
  const size_t first = log.find("\nStarted mini solver #");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.find("\nTerminated mini solver, status:1 (err:0)"), std::string::npos) << log;
  // the counter goes on across solves
  const int n0 = std::stoi(log.substr(first + 22));
  log.clear();
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  const size_t again = log.find("\nStarted mini solver #");
  ASSERT_NE(again, std::string::npos);
  EXPECT_GT(std::stoi(log.substr(again + 22)), n0);
}

// Twin-column blocks with the presolve off: one column lies outside the
// row, tied only to a column of its own (x = z, z added last at no cost:
// the tie keeps the tightening before the root from sending it to a bound
// and the block away), so the root splits that pair off and the one-row
// rest goes to a mini solve. The
// child runs at the default presolve level, where the twins (the last two
// columns of the row) are merged and two dual reductions that kept
// different optima lost the block's optimum. Each model must reach its
// optimum with a mini solve on the way.
TEST_F(FastEnumSolveTest, TwinBlocksOfMiniSolvesKeepTheirOptimum) {
  struct Case {
    std::vector<double> row, cost, lb, ub;
    int objsense;
    double rhs, obj;
  };
  const std::vector<Case> cases = {
      // 4.5 at (0, 1, 2, 1, 0, 0, 0); the child settled at 3
      {{0, 2, -1, 3, 1, -1, -1}, {-2, -1, 2.5, 0.5, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0},
       {1, 3, 2, 1, 1, 1, 1}, -1, 3, 4.5},
      // -5 at (0, 0, 0, 1, 1, 1); the child settled at -1
      {{2, 2, -2, 0, 1, 1}, {4, 0, 0, -1, -2, -2}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, 1, 2,
       -5},
      // 3 at (1, 0, 1, 0, -1, 0, 0); the child settled at 2.5
      {{-1, -4, -3, 3, 0, -3, -3}, {-1.5, -2, 4.5, 0, 0, 0, 0}, {0, 0, 0, 0, -1, 0, 0},
       {2, 1, 1, 1, 2, 1, 1}, -1, -4, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.obj);
    const int n0 = static_cast<int>(c.row.size()), n = n0 + 1;
    const int out = static_cast<int>(std::find(c.row.begin(), c.row.end(), 0.0) - c.row.begin());
    ASSERT_LT(out, n0);
    std::vector<double> row = c.row, tie(n, 0.0), cost = c.cost;
    row.push_back(0), cost.push_back(0);
    tie[out] = 1, tie[n0] = -1;
    DenseMip d = make_dense_mip(n, 0, 1, {{row, 'E', c.rhs}, {tie, 'E', 0}}, cost, c.objsense);
    d.lb = c.lb, d.ub = c.ub;
    d.lb.push_back(c.lb[out]), d.ub.push_back(c.ub[out]);
    ASSERT_NEAR(*oracle_optimum(d), c.obj, 1e-9);
    fresh();
    std::string log;
    ZQsetModelLogfunc(model_, keep_lines, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 7);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    const MipAnswer a = solve(0, n);
    ASSERT_EQ(a.rc, 0);
    EXPECT_NE(log.find("\nStarted mini solver #"), std::string::npos);
    ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(a.obj, c.obj, 1e-9);
    EXPECT_TRUE(oracle_feasible(d, a.x, 1e-7));
  }
}

// Solver type 3: after the root relaxation the enumerator settles the model
// (fast enumeration off, so the root is reached). Connected binary models
// with mixed-sign rows against the oracle; a model the enumerator declines
// goes on to the ordinary search.
TEST_F(FastEnumSolveTest, EnumerationOnlyRootMatchesTheOracle) {
  std::mt19937 rng(3105);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int enumerated = 0;
  std::string log;
  for (int t = 0; t < 16; ++t) {
    SCOPED_TRACE(t);
    DenseMip d = make_dense_mip(9, 0, 1, {});
    for (int j = 0; j < 9; ++j) d.cost[static_cast<size_t>(j)] = pick(-9, 9);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 9; ++j) d.a.push_back(pick(-3, 6));
      d.sense.push_back(i == 2 ? 'G' : 'L'), d.rhs.push_back(i == 2 ? -2 : pick(4, 9)), ++d.m;
    }
    const std::optional<double> best = oracle_optimum(d);
    fresh();
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    keep_tree_search(model_);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 3);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, 4);
    // No pump: the top solved again after a pump that improved the cutoff
    // may settle the model before the enumerator.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_FP_MODE, 0);
    log.clear();
    ZQsetModelLogfunc(model_, keep_lines, &log);
    const MipAnswer a = solve(0, d.n);
    ASSERT_EQ(a.rc, 0) << log;
    if (log.find("Running simple enumerator...") != std::string::npos) ++enumerated;
    if (!best) {
      EXPECT_EQ(a.status, ZQ_STATUS_INFEASIBLE);
      continue;
    }
    ASSERT_EQ(a.status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(a.obj, *best, 1e-9);
    EXPECT_TRUE(oracle_feasible(d, a.x, 1e-7));
  }
  EXPECT_GE(enumerated, 4);  // most roots are fractional and reach the enumerator
  // two general integers in one equality and one inequality: declined, and
  // the ordinary search finds the optimum 7 at (2, 5)
  fresh();
  ASSERT_EQ(load_dense_mip(model_, make_dense_mip(2, 0, 9, {{{3, 5}, 'E', 31}, {{1, -1}, 'L', 4}},
                                                  {1, 1})),
            0);
  keep_tree_search(model_);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_SOLVERTYPE, 3);
  const MipAnswer g = solve(0, 2);
  ASSERT_EQ(g.rc, 0);
  EXPECT_EQ(g.status, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(g.obj, 7, 1e-9);
}

}  // namespace
}  // namespace tarvo_test
