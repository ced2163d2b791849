// Probing inside a whole search: the root loop's report line counts the
// probing fixings, and the search keeps the enumerated optimum of random
// small models with set and GUB rows whether probing is on, off, or runs
// without its stall and work limits.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

#include "common/tree_search.h"
#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "model/model.h"

namespace tarvo_test {
namespace {

constexpr int kTreeDefault = 686;  // default of ZQ_IPARAM_MIP_PRELEVEL_TREE
constexpr int kProbeBit = 4, kMaxPassBit = 1024;

int collect(ZQmodel *, const char *line, void *data) {
  static_cast<std::string *>(data)->append(line);
  return 0;
}

class ProbeSearch : public EnvModelTest {
 protected:
  void fresh(const DenseMip &d, int tree_level) {
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 1);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRELEVEL_TREE, tree_level);
    tarvo_test::keep_tree_search(model_);
  }
  int solve(std::string *log, int printlevel = 0) {
    int status = 0;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, printlevel);
    if (log) ZQsetModelLogfunc(model_, collect, log);
    EXPECT_EQ(ZQsolveMIP(model_, &status), 0);
    if (log) ZQsetModelLogfunc(model_, nullptr, nullptr);
    return status;
  }
  double obj() {
    double v = 0;
    ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &v);
    return v;
  }
};

// The largest fixing count reported by the root loop's lines.
int reported_fixings(const std::string &log) {
  const std::regex line(R"(Terminated probe_bound_loop \(lp_status:-?\d+, nfix:(-?\d+)\))");
  int best = -100;
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    best = std::max(best, std::stoi((*it)[1]));
  return best;
}

TEST_F(ProbeSearch, RootLoopLineCountsTheProbingFixings) {
  // max x0 + x1 + x2 with 2x0 + 2x1 + 2x2 <= 3 and x1 + x2 >= 1: the root
  // point has x0 = 0.5; x0 = 1 leaves no room for x1 + x2 >= 1, so probing
  // fixes x0 to 0 without an LP.
  const DenseMip d = make_dense_mip(3, 0, 1, {{{2, 2, 2}, 'L', 3}, {{0, 1, 1}, 'G', 1}},
                                    {1, 1, 1}, -1);
  fresh(d, kTreeDefault);
  // No rounding heuristics: the rounding of the root point would find the
  // optimum 1, which the bound 1.5 of an integral objective closes.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  std::string log;
  EXPECT_EQ(solve(&log, 7), ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(obj(), 1.0, 1e-9);
  EXPECT_GT(reported_fixings(log), 0) << log;
  // without the probing bit the loop reports no probing
  fresh(d, kTreeDefault & ~kProbeBit);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_HEULEVEL, 0);
  log.clear();
  EXPECT_EQ(solve(&log, 7), ZQ_STATUS_OPTIMAL);
  EXPECT_LE(reported_fixings(log), 0) << log;
}

// Random models with set-packing, set-partitioning and general rows over
// binaries and a few small general integers.
DenseMip random_model(std::mt19937 &g) {
  std::uniform_int_distribution<int> coef(-4, 6), pick(0, 7), flip(0, 2), cost(-6, 6);
  const int n = 8;
  DenseMip d = make_dense_mip(n, 0, 1, {});
  for (int j = 6; j < n; ++j) d.lb[j] = -1, d.ub[j] = 3;
  auto add = [&](const std::vector<double> &a, char s, double r) {
    d.a.insert(d.a.end(), a.begin(), a.end());
    d.sense.push_back(s);
    d.rhs.push_back(r);
    ++d.m;
  };
  for (int r = 0; r < 3; ++r) {
    std::vector<double> a(n, 0.0);
    for (int t = 0; t < 2 + r; ++t) a[pick(g) % 6] = 1.0;
    add(a, r == 1 ? 'E' : 'L', 1.0);
  }
  for (int r = 0; r < 3; ++r) {
    std::vector<double> a(n, 0.0);
    double s = 0;
    for (int j = 0; j < n; ++j)
      if (flip(g)) a[j] = coef(g), s += std::fabs(a[j]);
    add(a, "LGE"[r], r == 2 ? std::round(s / 4) : std::floor(s / 3) * (r == 1 ? -1 : 1));
  }
  for (int j = 0; j < n; ++j) d.cost[j] = cost(g);
  return d;
}

TEST_F(ProbeSearch, RandomModelsKeepTheEnumeratedOptimum) {
  std::mt19937 g(69001);
  const int levels[] = {kTreeDefault, kTreeDefault & ~kProbeBit, kTreeDefault | kMaxPassBit};
  int feasible = 0;
  for (int trial = 0; trial < 45; ++trial) {
    const DenseMip d = random_model(g);
    const auto opt = oracle_optimum(d);
    feasible += opt.has_value();
    for (int level : levels) {
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " level " << level);
      fresh(d, level);
      const int st = solve(nullptr);
      if (!opt) {
        EXPECT_EQ(st, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(st, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(obj(), *opt, 1e-6);
      for (int j = 0; j < d.n; ++j) {
        EXPECT_EQ(model_->lb[j], d.lb[j]);
        EXPECT_EQ(model_->ub[j], d.ub[j]);
      }
      for (int i = 0; i < d.m; ++i) EXPECT_EQ(model_->contype[i], d.sense[i]);
    }
  }
  EXPECT_GT(feasible, 10);
}

}  // namespace
}  // namespace tarvo_test
