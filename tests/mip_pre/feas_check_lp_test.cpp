// The check of the LP solution block's point against the model as loaded:
// bound and row violations are measured, the objective is recomputed, and
// the point clipped into its bounds replaces the stored one only when its
// rows violate no more and its objective is no worse.
#include <gtest/gtest.h>

#include <vector>

#include "../common/mip_oracle.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check_lp.h"
#include "tarvo.h"

namespace {

struct FeasLpTest : ::testing::Test {
  ZQenv *env = nullptr;
  ZQmodel *m = nullptr;
  void SetUp() override {
    int err = 0;
    env = ZQcreateEnv(&err, nullptr);
    m = ZQcreateModel(env, &err);
    // min -x0 - x1: x0 + x1 <= 4, x0 - x1 >= -1; x0 in [0, 3], x1 in [0, 5].
    auto d = tarvo_test::make_dense_mip(2, 0, 3, {{{1, 1}, 'L', 4}, {{1, -1}, 'G', -1}}, {-1, -1});
    d.ub[1] = 5;
    ASSERT_EQ(tarvo_test::load_dense_mip(m, d, false), 0);
  }
  void TearDown() override {
    ZQdeleteModel(&m);
    ZQdeleteEnv(&env);
  }
  void store(std::vector<double> x, double obj) {
    ASSERT_EQ(ZQallocateSolution(m), 0);
    ASSERT_NE(m->sol, nullptr);
    for (size_t j = 0; j < x.size(); ++j) m->sol->x[j] = x[j];
    m->sol->pobj = obj;
  }
};

TEST_F(FeasLpTest, MeasuresRepairsAndKeeps) {
  struct Case {
    const char *name;
    std::vector<double> x;  // stored point
    double viol;            // expected max_infeas
    std::vector<double> after;
    double obj;             // expected stored objective afterwards
  };
  const Case cases[] = {
      // Feasible: nothing changes, the stored objective (99) is recomputed.
      {"feasible", {1.5, 2.0}, 0.0, {1.5, 2.0}, -3.5},
      // Row 0 broken by 1.5: measured, no bound to clip, point kept.
      {"row broken", {2.5, 3.0}, 1.5, {2.5, 3.0}, -5.5},
      // x0 = 3.5 above 3: clipping to (3, 0.5) fixes the bound, rows stay
      // met, but the objective rises from -4 to -3.5: the point is kept.
      {"clip worsens the objective", {3.5, 0.5}, 0.5, {3.5, 0.5}, -4.0},
      // x0 = -0.5 below 0 with x1 = 0.2: clipping to (0, 0.2) lowers the
      // objective (-0.2 vs 0.3) and meets every row: the point is replaced.
      {"clip repairs", {-0.5, 0.2}, 0.0, {0.0, 0.2}, -0.2},
  };
  for (const Case &c : cases) {
    store(c.x, 99.0);
    double viol = -1;
    int errs = -1;
    ASSERT_EQ(mip_check_feas_omodel2(m, &viol, &errs), 1) << c.name;
    EXPECT_NEAR(viol, c.viol, 1e-12) << c.name;
    EXPECT_EQ(errs, 0) << c.name;
    EXPECT_EQ(m->sol->x[0], c.after[0]) << c.name;
    EXPECT_EQ(m->sol->x[1], c.after[1]) << c.name;
    EXPECT_DOUBLE_EQ(m->sol->pobj, c.obj) << c.name;
  }
}

TEST_F(FeasLpTest, NoSolutionBlockMeasuresNothing) {
  if (m->sol) GTEST_SKIP() << "the model holds a solution block from its load";
  double viol = -1;
  EXPECT_EQ(mip_check_feas_omodel2(m, &viol, nullptr), 0);
  EXPECT_EQ(viol, 0.0);
}

}  // namespace
