// Small models whose rows the knapsack-GUB and conflict-graph stages
// rewrite, solved through ZQsolveMIP with the presolve off, at the usual
// level and at the full level: the optimum is the same, and the point
// meets the loaded rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "../common/mip_oracle.h"
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

struct SolveCase {
  const char *name;
  Spec spec;
  double optimum;
};

// Column j becomes a general integer (or continuous) in [lo, hi].
Spec with(Spec s, int j, char type, double lo, double hi) {
  s.types[j] = type, s.lb[j] = lo, s.ub[j] = hi;
  return s;
}

std::vector<SolveCase> cases() {
  return {
      {"equality set with negative coefficients",
       with(binaries({{-2, -2, 1}, {1, 1, 0}}, "LE", {0, 1}, {0, 0, 1}, ZQ_MAX), 2, 'I', 0, 10), 2},
      {"equality set with one larger member",
       with(binaries({{3, 3, 7, 1}, {1, 1, 1, 0}}, "LE", {8, 1}, {0, 0, 0, 1}, ZQ_MAX), 3, 'I', 0, 10),
       5},
      {"knapsack over a set", binaries({{5, 4, 3}, {1, 1, 1}}, "LL", {4, 1}, {10, 3, 2}, ZQ_MAX), 3},
      {"integer beside a set",
       with(binaries({{2, 1, 1}, {0, 1, 1}}, "LL", {7, 1}, {1, 1, 0}, ZQ_MAX), 0, 'I', 0, 10), 4},
      {"plant row", binaries({{3, 1, 1, 1}, {1, 1, 1, 0}}, "LL", {3, 1}, {2.5, 1, 1, 1}, ZQ_MAX),
       2.5},
      {"cardinality row over two sets",
       binaries({{1, 1, 1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 1, 1}}, "ELL",
                {2, 1, 1}, {0.1, 0, 0, 0, 1, 1, 1, 1}, ZQ_MAX),
       0.1},
      {"GLB row inside an equality",
       binaries({{1, 1, 1, 0}, {1, 1, 1, 1}}, "GE", {1, 1}, {2, 3, 4, 1}, ZQ_MIN), 2},
      {"integer as a sum of two sets",
       with(binaries({{1, -1, -1, -1, -1}, {0, 1, 1, 0, 0}, {0, 0, 0, 1, 1}}, "ELL", {0, 1, 1},
                     {3, -1, 0, -2, 0}, ZQ_MIN),
            0, 'I', 1, 5),
       1},
      // -x1 + x2 + x3 - x4 >= 0 over the set x1 + x4 <= 1 leaves x2 and x3
      // free to be 1 together (the optimum has x0 = 2, x2 = x3 = x4 = 1);
      // read as a <= row it made them a conflict pair and gave 6.
      {"cardinality row of the >= kind beside a set",
       with(binaries({{0, 1, 0, 0, 1}, {0, -1, 1, 1, -1}, {-2, 0, 1, 1, -2}}, "LGE", {1, 0, -4},
                     {3, 1, 3.5, 4, -1}, ZQ_MAX),
            0, 'I', 1, 2),
       12.5},
      {"continuous columns beside a set",
       with(with(binaries({{1, 1, 1, 0}, {2, 2, 2, 1}}, "EL", {4, 9}, {1, 0, 0, 1}, ZQ_MAX), 0, 'C',
                 0, 10),
            3, 'C', 0, 5),
       5},
  };
}

class GubSolve : public PresolvedSolve {};

TEST_F(GubSolve, OptimaMatchAtEveryPresolveLevel) {
  for (const SolveCase &c : cases()) {
    for (int level : {0, 3070, 4094}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(c.spec), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), c.optimum, 1e-9);
      const Loaded d = read_loaded(model_);
      const std::vector<double> x = mip_x();
      const Violation v = violation(d, x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
    }
  }
}

// Random binary models of GUB, cardinality, switch and knapsack rows at the
// Whether the size table shows the GUB fixing ("sgs") right after a round
// of simple passes that changed the model ("sp1"): it runs at the end of
// every such round, not only when the passes found nothing.
bool gub_after_simple_passes(const std::string &log) {
  for (size_t at = log.find("\n sp1 "); at != std::string::npos;
       at = log.find("\n sp1 ", at + 1)) {
    const size_t next = log.find("\n ", at + 1);
    if (next != std::string::npos && log.compare(next, 6, "\n sgs ") == 0) return true;
  }
  return false;
}

// full level with the size table on: the optimum matches the enumeration,
// and both stages report rows on some of them, as does the GUB fixing
// right after simple passes that changed the model.
TEST_F(GubSolve, RandomModelsMatchTheEnumerationAndReportTheStages) {
  std::mt19937 rng(29);
  // The knapsack-GUB stage takes most of the rows the conflict graph would
  // rewrite: the graph's rows show on a few per cent of the models.
  const int models = 400;
  int spg = 0, sgc = 0, after_sp1 = 0;
  for (int t = 0; t < models; ++t) {
    SCOPED_TRACE(t);
    const int n = 9;
    Spec s;
    s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.types.assign(n, 'B');
    s.cost.resize(n);
    for (double &c : s.cost) c = static_cast<double>(static_cast<int>(rng() % 13) - 4);
    s.objsense = ZQ_MAX;
    const int m = 4 + static_cast<int>(rng() % 3);
    for (int i = 0; i < m; ++i) {
      std::vector<double> a(n, 0.0);
      int cnt = 0;
      for (double &v : a)
        if (rng() % 3 == 0) v = 1, ++cnt;
      const int kind = static_cast<int>(rng() % 4);
      double b = 1;
      if (kind == 2) {  // knapsack
        double sum = 0;
        for (double &v : a)
          if (v) v = 2 + static_cast<int>(rng() % 6), sum += v;
        b = std::floor(sum / 2);
      } else if (kind == 3 && cnt > 2) {  // switch row
        for (double &v : a)
          if (v) {
            v = cnt - 1, b = cnt - 1;
            break;
          }
      }
      s.rows.push_back(a);
      s.sense += kind == 1 ? 'E' : 'L';
      s.rhs.push_back(b);
    }
    tarvo_test::DenseMip d;
    d.n = n, d.m = m, d.lb = s.lb, d.ub = s.ub, d.cost = s.cost, d.objsense = -1;
    for (const auto &r : s.rows) d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.assign(s.sense.begin(), s.sense.end()), d.rhs = s.rhs;
    const auto opt = tarvo_test::oracle_optimum(d);
    // Probing comes before the conflict-graph stage and takes its rows:
    // the graph's rows are counted at the level without probing.
    for (const int level : {4094, 4094 & ~4}) {
      SCOPED_TRACE(level);
      fresh_model();
      ASSERT_EQ(load(s), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      if (!opt) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), *opt, 1e-9);
      if (level == 4094) spg += log_.find(" spg ") != std::string::npos;
      if (level == 4094) after_sp1 += gub_after_simple_passes(log_);
      if (level != 4094) sgc += log_.find(" sgc ") != std::string::npos;
    }
  }
  EXPECT_GT(spg, 0);
  EXPECT_GT(sgc, 0);
  EXPECT_GT(after_sp1, 0);
  std::printf("size rows: spg in %d, sgc in %d, sgs right after sp1 in %d of %d models\n", spg,
              sgc, after_sp1, models);
}

}  // namespace
}  // namespace mippre_test
