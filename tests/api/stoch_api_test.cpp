// A host's view of a two-stage stochastic model through the public header
// only: stages loaded out of stage order, the split, events of every kind
// read back in the host's numbering, and the settings the stochastic data
// start from.
#include <gtest/gtest.h>

#include <vector>

#include "tarvo.h"

namespace {

class StochApi : public ::testing::Test {
 protected:
  // Rows loaded as (stage 1, stage 0, stage 1):
  //   r0: 2 x0 + x2 >= 3 (stage 1),  r1: x0 + x1 <= 10 (stage 0),  r2: x1 + 3 x3 = 5 (stage 1)
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
    double c[] = {1, 2, 0.5, 4}, b[] = {3, 10, 5}, lb[] = {0, 0, 0, 0}, ub[] = {5, 6, 7, 8};
    int beg[] = {0, 2, 4, 5, 6}, rows[] = {0, 1, 1, 2, 0, 2};
    double vals[] = {2, 1, 1, 1, 1, 3};
    ASSERT_EQ(ZQloadLPData(model_, 3, 4, ZQ_MIN, 0, c, b, "GLE", 6, beg, nullptr, vals, rows, lb, ub),
              0);
  }
  void TearDown() override {
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

TEST_F(StochApi, StagedModelWithEvents) {
  const int rs[] = {1, 0, 1}, cs[] = {0, 0, 1, 1};
  ASSERT_EQ(ZQloadStageData(model_, 2, rs, cs), 0);
  ASSERT_EQ(ZQloadStocParData(model_, nullptr, nullptr), 0);
  int got[3] = {};
  ASSERT_EQ(ZQgetConstraintStages(model_, got), 0);
  EXPECT_EQ(std::vector<int>(got, got + 3), (std::vector<int>{1, 0, 1}));
  // An outcome on the right-hand side of r0 and a block on A(2,3) and the
  // cost of x2; both read back with the rows as loaded.
  const double p[] = {0.5, 0.5}, v[] = {4, 6};
  ASSERT_EQ(ZQaddDiscreteIndep(model_, 0, -5, -1, 2, p, v, 0), 0);
  const int starts[] = {0, 2, 2}, br[] = {2, -1}, bc[] = {3, 2};
  const double bv[] = {1, 2};
  ASSERT_EQ(ZQaddDiscreteBlocks(model_, 1, 2, p, starts, br, bc, nullptr, bv, 0), 0);
  int stage = -1, row = -1, col = 0, stv = 0;
  ASSERT_EQ(ZQgetDiscreteIndep(model_, 0, nullptr, &stage, &row, &col, &stv, nullptr, nullptr,
                               nullptr, nullptr),
            0);
  EXPECT_EQ(stage, 1);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, -5);
  EXPECT_EQ(stv, -99);
  int n = 0, rows[2], cols[2];
  ASSERT_EQ(ZQgetDiscreteBlockOutcomes(model_, 0, 0, &n, rows, cols, nullptr, nullptr), 0);
  EXPECT_EQ(std::vector<int>(rows, rows + n), (std::vector<int>{2, -1}));
  EXPECT_EQ(std::vector<int>(cols, cols + n), (std::vector<int>{3, 2}));
  // A stage-0 element given to a stage-1 block; a chance set on two stages.
  const int s0[] = {1}, c0[] = {-5};
  const int one[] = {0, 1};
  EXPECT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, p, one, s0, c0, nullptr, bv, 0), 2340);
  const double whole[] = {1};
  EXPECT_EQ(ZQaddDiscreteBlocks(model_, 1, 1, whole, one, s0, c0, nullptr, bv, 0), 2339);
  EXPECT_EQ(ZQaddChanceConstraint(model_, 'G', 1, s0, 0.9, 0), 2336);
}

TEST_F(StochApi, TheDataStartFromTheModelsSettings) {
  const struct {
    int id, value;
  } ints[] = {{6602, 1031}, {6613, 40000}, {6607, 2}, {6603, -1}, {6634, -2}};
  for (const auto &c : ints) {
    int v = 0;
    ASSERT_EQ(ZQgetModelStocIntParameter(model_, c.id, &v), 0) << c.id;
    EXPECT_EQ(v, c.value) << c.id;
  }
  double d = 0;
  ASSERT_EQ(ZQgetModelStocDouParameter(model_, 6638, &d), 0);
  EXPECT_EQ(d, -1e30);
  char fmt[256];
  ASSERT_EQ(ZQgetModelStocParameter(model_, 6631, fmt), 0);
  EXPECT_STREQ(fmt, "_SC%06d");
  EXPECT_EQ(ZQsetModelStocIntParameter(model_, 6603, 3), 2024);
  EXPECT_EQ(ZQsetModelStocDouParameter(model_, 6641, 0.5), 2024);
  EXPECT_EQ(ZQgetModelStocParameter(model_, 6610, &d), 2009);
  EXPECT_EQ(ZQsetNumStages(model_, 0), 2336);
}

}  // namespace
