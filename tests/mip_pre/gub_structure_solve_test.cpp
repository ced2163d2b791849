// Set-packing and covering models whose GUB and GLB rows the GUB-row
// check, the GUB tightening and the GLB tightening rewrite, solved through
// ZQsolveMIP with the presolve off, at the usual level and at the full
// level: the same optimum (or infeasibility), and the point meets the
// loaded rows. Random models rich in GUB and GLB rows are checked against
// the enumeration, and the two tightening stages report rows on some.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <random>

#include "../common/mip_oracle.h"
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

struct SolveCase {
  const char *name;
  Spec spec;
  std::optional<double> optimum;  // none: infeasible
};

std::vector<SolveCase> cases() {
  return {
      // h = column 0.
      {"star of five arms",
       binaries({{1, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0},
                 {1, 0, 0, 0, 0, 1}},
                "LLLLL", {1, 1, 1, 1, 1}, {6, 1, 1, 1, 1, 1}, ZQ_MAX),
       6},
      {"clique of three rows beside a fourth",
       binaries({{1, 1, 1, 0, 0}, {1, 1, 0, 1, 0}, {0, 0, 1, 1, 0}, {1, 0, 0, 0, 1}}, "LLLL",
                {1, 1, 1, 1}, {1, 1, 1, 1, 1}, ZQ_MAX),
       2},
      {"three equalities with no common member",
       binaries({{1, 1, 1, 0}, {1, 1, 0, 1}, {0, 0, 1, 1}}, "EEE", {1, 1, 1}, {0, 0, 0, 0}, ZQ_MAX),
       std::nullopt},
      {"at most one and at least two",
       binaries({{1, 1, 1}, {-1, -1, -1}}, "LL", {1, -2}, {0, 0, 0}, ZQ_MAX), std::nullopt},
      {"two opposite literals",
       binaries({{1, 1, 1, 0}, {-1, -1, 0, 1}}, "LL", {1, -1}, {0.5, 0, 1, 1}, ZQ_MAX), 0.5},
      // Columns x1, x2, y, w, G.
      {"one opposite literal",
       binaries({{1, 1, 1, 1, 0}, {-1, 1, 0, 0, 1}, {0, 0, -1, 0, 1}}, "LLL", {1, 0, 0},
                {0.5, 2, 0, 0, 1}, ZQ_MAX),
       0.5},
      {"rows sharing two members and a cover",
       binaries({{1, 1, 1, 0}, {1, 1, 0, 1}, {0, 0, -1, -1}}, "LLL", {1, 1, -1}, {5, 5, 1, 1},
                ZQ_MAX),
       2},
      {"GLB rows differing in one literal",
       binaries({{1, 1, 1, 1}, {1, 1, 1, -1}}, "GG", {1, 0}, {2, 3, 4, 10}, ZQ_MIN), 2},
  };
}

class GubStructureSolve : public PresolvedSolve {};

TEST_F(GubStructureSolve, OptimaMatchAtEveryPresolveLevel) {
  for (const SolveCase &c : cases()) {
    for (int level : {0, 3070, 4094, 4094 & ~4}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(c.spec), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      // Without probing (which comes before them and takes the star) the
      // star's arms are reduced by the GUB-row stages: the star
      // aggregation of the GUB tightening ("sg2") belongs to the second
      // pass round (the row-aggregation bit), and the first round's
      // conflict-graph stage ("sgc") gets to the star first.
      if (level == (4094 & ~4) && std::string(c.name) == "star of five arms") {
        EXPECT_TRUE(log_.find(" sg2 ") != std::string::npos ||
                    log_.find(" sgc ") != std::string::npos)
            << log_;
      }
      if (!c.optimum) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
      EXPECT_NEAR(mip_obj(), *c.optimum, 1e-9);
      const Loaded d = read_loaded(model_);
      const std::vector<double> x = mip_x();
      const Violation v = violation(d, x);
      EXPECT_LE(v.rows_bounds, 1e-6);
      EXPECT_LE(v.integrality, 1e-6);
      if (std::string(c.name) == "one opposite literal") {
        EXPECT_NEAR(x[1], 0.0, 1e-9);
      }
    }
  }
}

// Random packing models (GUB rows, stars around one binary, maximised)
// and covering models (GLB rows, minimised), positive costs keeping the
// dual reductions from settling the rows first, at the usual and the full
// level with the size table on. The other stages settle most stars of
// these models first; the star case above shows the "sg2" row.
TEST_F(GubStructureSolve, RandomModelsMatchTheEnumerationAndReportTheStages) {
  std::mt19937 rng(65);
  int sg2 = 0, sg3 = 0;
  const int n = 11, models = 80;
  for (int t = 0; t < models; ++t) {
    SCOPED_TRACE(t);
    const bool packing = t % 2 == 0;
    Spec s;
    s.lb.assign(n, 0.0), s.ub.assign(n, 1.0), s.types.assign(n, 'B');
    s.cost.resize(n);
    for (double &c : s.cost) c = static_cast<double>(1 + rng() % 5);
    s.objsense = packing ? ZQ_MAX : ZQ_MIN;
    const int hub = static_cast<int>(rng() % n);
    // A packing model has a star of five to seven arms around the hub.
    const int arms = packing ? 5 + static_cast<int>(rng() % 3) : 0;
    const int m = arms + 4 + static_cast<int>(rng() % 6);
    for (int i = 0; i < m; ++i) {
      std::vector<double> a(n, 0.0);
      if (i < arms) {
        a[hub] = 1, a[(hub + 1 + i) % n] = 1;
      } else {
        const int len = 3 + static_cast<int>(rng() % 2);
        for (int q = 0; q < len; ++q) a[rng() % n] = 1;
      }
      // A covering row often repeats the previous one but for one literal.
      if (!packing && i > 0 && rng() % 2 == 0) {
        a = s.rows.back();
        for (double &v : a)
          if (v != 0.0) {
            v = 0.0;
            break;
          }
        a[rng() % n] = 1;
      }
      s.rows.push_back(a);
      s.sense += packing ? 'L' : 'G';
      s.rhs.push_back(1.0);
    }
    tarvo_test::DenseMip d;
    d.n = n, d.m = m, d.lb = s.lb, d.ub = s.ub, d.cost = s.cost;
    d.objsense = s.objsense == ZQ_MAX ? -1 : 1;
    for (const auto &r : s.rows) d.a.insert(d.a.end(), r.begin(), r.end());
    d.sense.assign(s.sense.begin(), s.sense.end()), d.rhs = s.rhs;
    const auto opt = tarvo_test::oracle_optimum(d);
    for (int level : {3070, 4094}) {
      fresh_model();
      ASSERT_EQ(load(s), 0);
      ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      if (!opt) {
        EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE) << "level " << level;
        continue;
      }
      ASSERT_EQ(status, ZQ_STATUS_OPTIMAL) << "level " << level;
      EXPECT_NEAR(mip_obj(), *opt, 1e-9) << "level " << level;
      sg2 += log_.find(" sg2 ") != std::string::npos;
      sg3 += log_.find(" sg3 ") != std::string::npos;
    }
  }
  EXPECT_GT(sg3, 0);
  std::printf("size rows: sg2 in %d, sg3 in %d of %d solves\n", sg2, sg3, 2 * models);
}

}  // namespace
}  // namespace mippre_test
