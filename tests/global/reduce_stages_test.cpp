// Stage deduction: refusals that leave the stage arrays alone, stages
// carried along chains of equalities, rows raised by the stochastic
// parameters they read, and the last stage for whatever stays unconnected.
#include <vector>

#include "global/reduce_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ReduceTest;
using Stages = std::vector<int>;

class StagesTest : public ReduceTest {
 protected:
  // x1 - exp(x0) = 0, x2 - x1^2 = 0, and x2 + x3 <= 4.
  void load_chain() {
    Lists l;
    l.nvars = 4;
    l.objective().x(3);
    l.constraint('E').x(1).x(0).op(EP_EXP).op(EP_MINUS);
    l.constraint('E').x(2).x(1).x(1).op(EP_MULTIPLY).op(EP_MINUS);
    l.constraint('L').x(2).x(3).op(EP_PLUS).c(4).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
};

TEST_F(StagesTest, RefusalsLeaveTheStagesAlone) {
  load_chain();
  Stages rows{-1, -1, -1}, cols{0, -1, -1, -1};
  EXPECT_EQ(ZQdeduceStages(nullptr, 3, rows.data(), cols.data(), nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQdeduceStages(model_, 3, nullptr, cols.data(), nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQdeduceStages(model_, 0, rows.data(), cols.data(), nullptr),
            ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET);
  Stages bad_cols{0, 3, -1, -1}, bad_rows{-1, 3, -1};
  EXPECT_EQ(ZQdeduceStages(model_, 3, rows.data(), bad_cols.data(), nullptr), ZQERR_SP_STAGE_INDEX_INVALID);
  EXPECT_EQ(ZQdeduceStages(model_, 3, bad_rows.data(), cols.data(), nullptr), ZQERR_SP_STAGE_INDEX_INVALID);
  EXPECT_EQ(rows, (Stages{-1, -1, -1}));
  EXPECT_EQ(cols, (Stages{0, -1, -1, -1}));
  EXPECT_EQ(bad_cols, (Stages{0, 3, -1, -1}));
}

TEST_F(StagesTest, EqualityChainsCarryTheStageOfTheirStart) {
  load_chain();
  Stages rows{-1, -1, -1}, cols{0, -1, -1, -1};
  ASSERT_EQ(ZQdeduceStages(model_, 3, rows.data(), cols.data(), nullptr), 0);
  // x1 and x2 follow x0 through the two equalities; x3 shares the last row
  // with x2 only and stays at their stage too.
  EXPECT_EQ(cols, (Stages{0, 0, 0, 0}));
  EXPECT_EQ(rows, (Stages{0, 0, 0}));
  // A later given stage is kept and raises what depends on it.
  Stages rows2{-1, -1, -1}, cols2{0, -1, -1, 2};
  ASSERT_EQ(ZQdeduceStages(model_, 3, rows2.data(), cols2.data(), nullptr), 0);
  EXPECT_EQ(cols2, (Stages{0, 0, 0, 2}));
  EXPECT_EQ(rows2, (Stages{0, 0, 2}));
}

TEST_F(StagesTest, UnconnectedRowsAndColumnsGoToTheLastStage) {
  Lists l;
  l.nvars = 3;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('E').x(1).x(2).op(EP_MULTIPLY).x(0).op(EP_PLUS).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  Stages rows{-1, -5}, cols{-1, -1, -1};
  ASSERT_EQ(ZQdeduceStages(model_, 4, rows.data(), cols.data(), nullptr), 0);
  EXPECT_EQ(rows, (Stages{3, 3}));
  EXPECT_EQ(cols, (Stages{3, 3, 3}));
}

TEST_F(StagesTest, LinearModelGetsItsInstructionList) {
  int rc = 0;
  ZQmodel *m = ZQcreateModel(env_, &rc);
  const double c[] = {1, 1}, b[] = {2}, a[] = {1, 1}, lo[] = {0, 0}, up[] = {1e30, 1e30};
  const int beg[] = {0, 1, 2}, rows_of[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(m, 1, 2, 1, 0, c, b, "E", 2, beg, nullptr, a, rows_of, lo, up), 0);
  Stages rows{-1}, cols{1, -1};
  ASSERT_EQ(ZQdeduceStages(m, 2, rows.data(), cols.data(), nullptr), 0);
  EXPECT_EQ(cols, (Stages{1, 1}));
  EXPECT_EQ(rows, (Stages{1}));
  EXPECT_NE(m->instr, nullptr);
  ZQdeleteModel(&m);
}

}  // namespace

namespace {

TEST_F(StagesTest, RowsRiseToTheStagesOfTheirParameters) {
  // x0 + p0 * x1 <= 4, with p0 a stochastic parameter.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('L').x(0).words({EP_PUSH_SPAR, 0}).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  Stages rows{-1}, cols{0, -1};
  const int par[] = {2};
  ASSERT_EQ(ZQdeduceStages(model_, 3, rows.data(), cols.data(), par), 0);
  EXPECT_EQ(rows, (Stages{2}));
  EXPECT_EQ(cols, (Stages{0, 2}));
  // A parameter stage outside the model's stages is refused.
  Stages rows2{-1}, cols2{0, -1};
  for (int bad : {3, -1}) {
    const int par2[] = {bad};
    EXPECT_EQ(ZQdeduceStages(model_, 3, rows2.data(), cols2.data(), par2), ZQERR_SP_STAGE_INDEX_INVALID);
  }
}

}  // namespace
