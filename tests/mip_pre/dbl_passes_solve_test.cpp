// Verdicts of small models whose answer rests on the doubleton rows, the
// integer equality rows, the variable lower bounds of a set-partitioning
// choice and a merged continuous pair: solved with the presolve at its
// default level and off, both must give the same status, objective and
// point, and the point must meet the model as loaded.
#include <cmath>
#include <optional>

#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

struct Verdict {
  const char *name;
  Spec spec;
  int status;                               // expected solve status
  double obj;                               // expected objective (optimal only)
  std::vector<std::optional<double>> x;     // expected values (nullopt: any)
};

class DblPassesSolve : public PresolvedSolve {
 protected:
  void check(const Verdict &v) {
    for (int level : {3070, 0}) {
      SCOPED_TRACE(std::string(v.name) + " at level " + std::to_string(level));
      fresh_model();
      ASSERT_EQ(load(v.spec), 0);
      const Loaded loaded = read_loaded(model_);
      int status = 0;
      ASSERT_EQ(solve(level, &status), 0);
      ASSERT_EQ(status, v.status);
      if (status != ZQ_STATUS_OPTIMAL) continue;
      EXPECT_NEAR(mip_obj(), v.obj, 1e-6);
      const std::vector<double> x = mip_x();
      const Violation bad = violation(loaded, x);
      EXPECT_LE(bad.rows_bounds, 1e-6);
      EXPECT_LE(bad.integrality, 1e-6);
      for (size_t j = 0; j < v.x.size(); ++j)
        if (v.x[j]) {
          EXPECT_NEAR(x[j], *v.x[j], 1e-6) << "column " << j;
        }
    }
  }
};

// Columns y (binary) then z (integer in [0, 10]) unless said otherwise.
Spec two(double a, double c, double r, double zub, double zcost, int sense) {
  Spec s{{{a, c}}, "E", {r}, {0, 0}, {1, zub}, {0, zcost}, "BI"};
  s.objsense = sense;
  return s;
}

TEST_F(DblPassesSolve, IntegerEqualityDoubletons) {
  const Verdict cases[] = {
      {"2y + 3z = 7", two(2, 3, 7, 10, 1, ZQ_MIN), ZQ_STATUS_INFEASIBLE, 0, {}},
      {"2y + z = 5, min z", two(2, 1, 5, 10, 1, ZQ_MIN), ZQ_STATUS_OPTIMAL, 3, {1.0, 3.0}},
      {"2y + z = 5, max z", two(2, 1, 5, 10, 1, ZQ_MAX), ZQ_STATUS_OPTIMAL, 5, {0.0, 5.0}},
      {"y + z = 4, z <= 3", two(1, 1, 4, 3, 0, ZQ_MIN), ZQ_STATUS_OPTIMAL, 0, {1.0, 3.0}},
  };
  for (const Verdict &v : cases) check(v);
}

TEST_F(DblPassesSolve, IntegerEqualityRowOfTwoGeneralIntegers) {
  Spec s{{{3, 5}}, "E", {3}, {0, 0}, {5, 4}, {1, 1}, "II"};
  check({"3y1 + 5y2 = 3", s, ZQ_STATUS_OPTIMAL, 1, {1.0, 0.0}});
}

TEST_F(DblPassesSolve, VariableLowerBoundsOfAPartitionChoice) {
  // Columns x, y1, y2, y3: x >= 3 y1, x >= 5 y2, x >= 6 y3, one y chosen.
  Spec s{{{1, -3, 0, 0}, {1, 0, -5, 0}, {1, 0, 0, -6}, {0, 1, 1, 1}},
         "GGGE", {0, 0, 0, 1}, {0, 0, 0, 0}, {100, 1, 1, 1}, {1, 0, 0, 0}, "CBBB"};
  check({"min x over the choice", s, ZQ_STATUS_OPTIMAL, 3, {3.0, 1.0, 0.0, 0.0}});
}

TEST_F(DblPassesSolve, ContinuousPairOfOppositeCosts) {
  // x1 - x2 + 3y = 5, x1 and x2 in no other row: the returned pair must
  // stay non-negative and meet the row.
  Spec s{{{1, -1, 3}}, "E", {5}, {0, 0, 0}, {1e30, 1e30, 10}, {1, -1, 0}, "CCI"};
  check({"x1 - x2 + 3y = 5", s, ZQ_STATUS_OPTIMAL, -25, {}});
}

}  // namespace
}  // namespace mippre_test
