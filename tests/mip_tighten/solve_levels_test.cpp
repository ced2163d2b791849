// The tightening through the public MIP entry: published models and random
// models of both senses reach their optima with every tree presolve level
// (their node counts are recorded), the pure-integer rows give their
// multiples, and the root loop's log lines appear from print level 7 on.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"

namespace tarvo_test {
namespace {

std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> m;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name;
    double v;
    if (s >> name >> v) m[name] = v;
  }
  return m;
}

class SolveLevels : public EnvModelTest {
 protected:
  struct result {
    int status = -1;
    double obj = 0;
    int branches = 0;
  };
  result solve(int tree_level, int prelevel_default, const std::string *log = nullptr) {
    result r;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, tree_level);
    if (!prelevel_default) ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    (void)log;
    EXPECT_EQ(ZQsolveMIP(model_, &r.status), 0);
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &r.obj);
    ZQgetInfo(model_, ZQ_IINFO_MIP_BRANCHCOUNT, &r.branches);
    return r;
  }
  void fresh_model() {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
  }
};

TEST_F(SolveLevels, PublishedModelsReachTheirOptimaAtEveryTreeLevel) {
  const std::string dir = TARVO_TEST_DATA_DIR;
  const auto optima = read_optima(dir + "/miplib3/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "model folder absent";
  int sum_full = 0, sum_none = 0;
  for (const char *name : {"p0033", "flugpl", "stein27"}) {
    const std::string path = dir + "/miplib3/" + name + ".mps.gz";
    if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
    const double opt = optima.at(name);
    for (int pre = 0; pre < 2; ++pre)
      for (int level : {686, 0, 2, 32, 128}) {
        SCOPED_TRACE(std::string(name) + " tree level " + std::to_string(level) + " presolve " +
                     std::to_string(pre));
        fresh_model();
        ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
        const result r = solve(level, pre);
        EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(r.obj, opt, 1e-6 * std::fabs(opt));
        if (level == 686) sum_full += r.branches;
        if (level == 0) sum_none += r.branches;
      }
  }
  // The node counts go to the test record; they shrink with the tightening
  // once the node loop runs its pre-check before each node solve.
  std::printf("branch count sums: tree level 686 %d, tree level 0 %d\n", sum_full, sum_none);
  RecordProperty("branches_686", sum_full);
  RecordProperty("branches_0", sum_none);
}

TEST_F(SolveLevels, HomogeneousIntegerRowsGiveTheirMultiples) {
  struct Case {
    const char *what;
    DenseMip d;
    double z;
  };
  DenseMip two = make_dense_mip(3, 0, 1000, {{{2, 0, -3}, 'E', 0}, {{0, 5, -2}, 'E', 0}}, {0, 0, 1});
  two.lb[2] = 1;
  DenseMip one = make_dense_mip(2, 0, 1000, {{{2, -4}, 'E', 0}}, {0, 1});
  one.lb[1] = 1;
  const Case cases[] = {{"2x - 3z = 0, 5y - 2z = 0", two, 10}, {"2x - 4z = 0", one, 1}};
  for (const Case &c : cases)
    for (int level : {686, 0, 2, 32, 128}) {
      SCOPED_TRACE(std::string(c.what) + " tree level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load_dense_mip(model_, c.d), 0);
      const result r = solve(level, 1);
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, c.z, 1e-9);
    }
}

// Small random MIPs of both senses reach the brute-force optimum with the
// tightening on and off.
TEST_F(SolveLevels, RandomModelsReachTheBruteForceOptimum) {
  std::mt19937 rng(23);
  for (int t = 0; t < 40; ++t) {
    std::vector<DenseRow> rows;
    for (int i = 0; i < 3; ++i) {
      DenseRow r{std::vector<double>(6), i == 2 ? 'G' : 'L', 0};
      for (double &c : r.coef) c = static_cast<double>(static_cast<int>(rng() % 11) - 3);
      r.rhs = i == 2 ? -4.0 : 7.0 + static_cast<double>(rng() % 9);
      rows.push_back(r);
    }
    std::vector<double> cost(6);
    for (double &c : cost) c = static_cast<double>(static_cast<int>(rng() % 13) - 6) + 0.5;
    const DenseMip d = make_dense_mip(6, 0, 3, rows, cost, t % 2 ? -1 : 1);
    const auto expected = oracle_optimum(d);
    for (int level : {686, 0}) {
      SCOPED_TRACE("model " + std::to_string(t) + " tree level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      const result r = solve(level, 1);
      if (!expected) {
        EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, *expected, 1e-6);
    }
  }
}

// Random models of columns switched by binaries of one set row, with a row
// over the switched columns: the link and GUB-cover set-up and its readers
// keep the brute-force optimum.
TEST_F(SolveLevels, LinkedModelsReachTheBruteForceOptimum) {
  std::mt19937 rng(132);
  std::uniform_int_distribution<int> U(2, 4), A(1, 3), R(1, 6), coin(0, 3), C(-5, 5);
  for (int t = 0; t < 40; ++t) {
    // x0..x2 switched by y4..y6 (x <= U y or x <= U (1 - y)), w3 on the other side
    std::vector<DenseRow> rows;
    std::vector<double> ub(7, 1.0);
    for (int i = 0; i < 3; ++i) {
      ub[i] = U(rng);
      std::vector<double> r(7, 0.0);
      r[i] = 1;
      const bool comp = coin(rng) == 0 && coin(rng) == 0;
      r[4 + i] = comp ? ub[i] : -ub[i];
      rows.push_back({r, 'L', comp ? ub[i] : 0.0});
    }
    ub[3] = 6;
    const double sg = coin(rng) < 2 ? 1.0 : -1.0;
    std::vector<double> mixed(7, 0.0);
    for (int i = 0; i < 3; ++i) mixed[i] = sg * A(rng);
    mixed[3] = -sg * A(rng);
    rows.push_back({mixed, coin(rng) == 0 ? 'E' : (sg > 0 ? 'G' : 'L'), sg * R(rng)});
    rows.push_back({{0, 0, 0, 0, 1, 1, 1}, 'L', 1});
    std::vector<double> cost(7);
    for (double &c : cost) c = C(rng) + 0.25;
    DenseMip d = make_dense_mip(7, 0, 1, rows, cost, t % 2 ? -1 : 1);
    d.ub = ub;
    const auto expected = oracle_optimum(d);
    for (int level : {686, 0}) {
      for (int pre : {0, 1}) {
        SCOPED_TRACE("model " + std::to_string(t) + " tree level " + std::to_string(level) +
                     " presolve " + std::to_string(pre));
        fresh_model();
        ASSERT_EQ(load_dense_mip(model_, d), 0);
        const result r = solve(level, pre);
        if (!expected) {
          EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
          continue;
        }
        EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
        EXPECT_NEAR(r.obj, *expected, 1e-6);
      }
    }
  }
}

// A knapsack equality that one column fills alone gives the search a
// conflict graph of its own; the optimum stays the brute-force one.
TEST_F(SolveLevels, DominantKnapsackModelsReachTheBruteForceOptimum) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> W(1, 4), C(-6, 6), K(-3, 3), R(0, 8);
  for (int t = 0; t < 30; ++t) {
    // binaries b0..b3, b0 fills the equality alone; x4 in [0, 4] keeps it mixed
    const double big = 6;
    std::vector<double> eq = {big, double(W(rng)), double(W(rng)), double(W(rng)), 0};
    std::vector<double> other(5);
    for (double &a : other) a = K(rng);
    if (t % 4) other[0] = other[1] = other[2] = other[3] = 0;  // the binaries free one way
    std::vector<double> cost(5);
    for (double &c : cost) c = C(rng) + 0.5;
    if (t % 4)  // costs that keep every binary on its own side of the equality
      for (int j = 0; j < 4; ++j) cost[j] = std::fabs(cost[j]);
    DenseMip d = make_dense_mip(5, 0, 1, {{eq, 'E', big}, {other, t % 2 ? 'L' : 'G', double(R(rng)) - 4}},
                                cost, t % 3 ? 1 : -1);
    d.ub[4] = 4;
    const auto expected = oracle_optimum(d);
    for (int level : {686, 0}) {
      SCOPED_TRACE("model " + std::to_string(t) + " tree level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load_dense_mip(model_, d), 0);
      const result r = solve(level, 0);
      if (!expected) {
        EXPECT_EQ(r.status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      EXPECT_EQ(r.status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(r.obj, *expected, 1e-6);
    }
  }
}

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

TEST_F(SolveLevels, RootLoopLogsFromPrintLevelSeven) {
  const std::string dir = TARVO_TEST_DATA_DIR;
  const std::string path = dir + "/sample/p0033.mps";
  if (!std::ifstream(path).good()) GTEST_FAIL() << "model folder lacks " << path;
  for (int level : {6, 7}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 1), 0);
    std::string log;
    ZQsetModelLogfunc(model_, collect, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, level);
    int status = -1;
    ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    const bool started = log.find("\nStarted probe_bound_loop (maxiter:") != std::string::npos;
    const bool ended = log.find("\nTerminated probe_bound_loop (lp_status:") != std::string::npos;
    EXPECT_EQ(started, level == 7);
    EXPECT_EQ(ended, level == 7);
  }
}

}  // namespace
}  // namespace tarvo_test
