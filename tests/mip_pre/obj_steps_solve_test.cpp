// GUB rows in the objective through ZQsolveMIP: a binary model whose
// "exactly one" row carries large costs solves to the enumerated optimum
// with the presolve at the full level, without the binary-row bit (128)
// and off, and the full level shows the step's "spg" row in the size table.
#include <gtest/gtest.h>

#include "common/mip_oracle.h"
#include "mip_pre/mip_pre_fixture.h"

namespace mippre_test {
namespace {

constexpr int kFull = 3070, kNoBinRows = 3070 - 128, kOff = 0;

// Columns x0..x5 (binaries of the "exactly one" row, costs 5000 but for
// 7000 and 9000) and general integers y0..y3 in [0, 5], tied together by
// knapsack rows over all of them; the singleton row y3 <= 4 lets the pass
// rounds change the model.
Spec large_cost_gub() {
  return Spec{{{1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
               {7, 3, 5, 4, 6, 2, 2, 3, 0, 1},
               {4, 6, 2, 5, 3, 7, 0, 3, 2, 0},
               {3, 5, 7, 2, 4, 6, 2, 0, 5, 3},
               {6, 2, 4, 7, 5, 3, 1, 2, 0, 4},
               {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
              "ELGGLL",
              {1, 13, 9, 12, 14, 4},
              std::vector<double>(10, 0.0),
              {1, 1, 1, 1, 1, 1, 5, 5, 5, 5},
              {5000, 5000, 7000, 5000, 9000, 5000, 3, 4, 2, 5},
              "BBBBBBIIII"};
}

tarvo_test::DenseMip dense(const Spec &s, const std::vector<tarvo_test::DenseRow> &rows) {
  auto d = tarvo_test::make_dense_mip(static_cast<int>(s.cost.size()), 0, 1, rows, s.cost);
  d.ub = s.ub;
  return d;
}

class ObjStepsSolve : public PresolvedSolve {};

TEST_F(ObjStepsSolve, LargeCostGubRowKeepsTheOptimum) {
  const Spec s = large_cost_gub();
  std::vector<tarvo_test::DenseRow> rows;
  for (size_t i = 0; i < s.rows.size(); ++i) rows.push_back({s.rows[i], s.sense[i], s.rhs[i]});
  const auto opt = tarvo_test::oracle_optimum(dense(s, rows));
  ASSERT_TRUE(opt.has_value());
  for (const int level : {kFull, kNoBinRows, kOff}) {
    SCOPED_TRACE(level);
    fresh_model();
    ASSERT_EQ(load(s), 0);
    ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
    int status = -1;
    ASSERT_EQ(solve(level, &status), 0);
    ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(mip_obj(), *opt, 1e-6);
    const Violation v = violation(read_loaded(model_), mip_x());
    EXPECT_LE(v.rows_bounds, 1e-9);
    EXPECT_LE(v.integrality, 1e-9);
    if (level == kFull) {
      EXPECT_NE(log_.find("spg"), std::string::npos) << log_;
    }
  }
}

}  // namespace
}  // namespace mippre_test
