// Objectives of an instruction-list load beyond the matrix: further linear
// objectives filed in the model's objective pool (signed to the model's
// sense, with their constants and scales, in the MIP pool when the model
// has integer columns), refusal of a nonlinear further objective, and the
// row-wise matrix copy whose last row is the objective's linear support.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"
#include "model/objective_pool.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// min x0 + 2 x1 + 1;  max 4 x0 - x1 + 5;  min 0.5 x1 - 3;  x0 + x1 >= 1
Lists three_objectives() {
  Lists l;
  l.nvars = 2;
  l.objective(1).x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(1).op(EP_PLUS);
  l.objective(-1).c(4).x(0).op(EP_MULTIPLY).x(1).op(EP_MINUS).c(5).op(EP_PLUS);
  l.objective(1).c(0.5).x(1).op(EP_MULTIPLY).c(3).op(EP_MINUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {10, 10};
  return l;
}

TEST_F(ListsTest, FurtherObjectivesAreFiledInThePool) {
  struct Case {
    const char *vartypes;  // "" continuous: LP pool; an integer column: MIP pool
    bool mip;
  };
  for (const Case c : {Case{"", false}, Case{"IC", true}}) {
    SCOPED_TRACE(c.vartypes);
    TearDown();
    SetUp();
    Lists l = three_objectives();
    l.vartypes = c.vartypes;
    ASSERT_EQ(l.load(model_), 0);
    ZQmodel *m = model_;
    ASSERT_NE(c.mip ? m->kkt_objpool_mip : m->kkt_objpool_lp, nullptr);
    EXPECT_EQ(c.mip ? m->kkt_objpool_lp : m->kkt_objpool_mip, nullptr);
    struct Want {
      int sense;
      double constant, scale;
      std::vector<double> cost;
    };
    // The maximized objective is negated into the model's minimizing sense;
    // a record keeps minus the objective's constant.
    const Want want[] = {{1, -1, std::sqrt(2.0), {1, 2}},
                         {-1, 5, 2, {-4, 1}},
                         {1, 3, 0.5, {0, 0.5}}};
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      int sense = 0;
      double constant = 0, scale = 0;
      const double *cost = nullptr;
      ASSERT_EQ(objpool_get_objective(m, k, &sense, &constant, &scale, &cost), 0);
      EXPECT_EQ(sense, want[k].sense);
      EXPECT_DOUBLE_EQ(constant, want[k].constant);
      EXPECT_DOUBLE_EQ(scale, want[k].scale);
      EXPECT_EQ(cost[0], want[k].cost[0]);
      EXPECT_EQ(cost[1], want[k].cost[1]);
    }
    EXPECT_EQ(objpool_get_objective(m, 3, nullptr, nullptr, nullptr, nullptr),
              ZQERR_INDEX_OUT_OF_RANGE);
    // The model itself carries objective 0 only.
    double objconst = 0, cost[2];
    ASSERT_EQ(ZQgetLPData(m, nullptr, &objconst, cost, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(objconst, 1.0);
    EXPECT_EQ(cost[1], 2.0);
  }
}

TEST_F(ListsTest, SingleObjectiveFilesNoPool) {
  Lists l = three_objectives();
  l.objs.resize(1), l.sense.resize(1);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
  EXPECT_EQ(model_->kkt_objpool_mip, nullptr);
}

TEST_F(ListsTest, NonlinearFurtherObjectiveIsRefused) {
  Lists l = three_objectives();
  l.objective(1).x(0).op(EP_EXP);
  EXPECT_EQ(l.load(model_), ZQERR_NOT_SUPPORTED);
  EXPECT_EQ(model_->instr, nullptr);
  EXPECT_EQ(model_->kkt_objpool_lp, nullptr);
}

TEST_F(ListsTest, RowwiseCopyEndsWithTheObjectiveSupport) {
  // min 3 x0 + exp(x1); x0 + 2 x2 <= 4; x1 - x2 >= 0; x3 in no row
  Lists l;
  l.nvars = 4;
  l.objective().c(3).x(0).op(EP_MULTIPLY).x(1).op(EP_EXP).op(EP_PLUS);
  l.constraint('L').x(0).c(2).x(2).op(EP_MULTIPLY).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('G').x(1).x(2).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  const RowwiseCopy &rw = model_->instr->rowwise;
  ASSERT_EQ(rw.beg, (std::vector<int>{0, 2, 4, 6}));
  const std::vector<int> cols(rw.col.begin(), rw.col.begin() + 6);
  const std::vector<double> vals(rw.val.begin(), rw.val.begin() + 6);
  EXPECT_EQ(cols, (std::vector<int>{0, 2, 1, 2, 0, 1}));
  // exp(x1) enters nonlinearly: its support entry has coefficient 0.
  EXPECT_EQ(vals, (std::vector<double>{1, 2, 1, -1, 3, 0}));
  ASSERT_EQ(ZQdeleteMatrixData(model_), 0);
  EXPECT_TRUE(model_->instr->rowwise.beg.empty());
}

}  // namespace
