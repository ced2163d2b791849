// Stochastic parameters in linear models: occurrences recorded by the form
// analysis and the expressions of the parts that depend on parameters.
#include <gtest/gtest.h>

#include <vector>

#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

constexpr int P = 4, Q = 7;  // parameter indices

TEST_F(ListsTest, LinearRowWithParametersGivesItsExpressions) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_PLUS);
  // 3 x + p y - q  <= 0, with p met a second time in a second row
  l.constraint('L')
      .c(3)
      .x(0)
      .op(EP_MULTIPLY)
      .words({EP_PUSH_SPAR, P})
      .x(1)
      .op(EP_MULTIPLY)
      .op(EP_PLUS)
      .words({EP_PUSH_SPAR, Q})
      .op(EP_MINUS);
  l.constraint('G').x(0).words({EP_PUSH_SPAR, P}).op(EP_MINUS).x(1).op(EP_NEGATE).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(model_->has_instructions, 1);
  const StoLPData &data = model_->instr->sto;
  ASSERT_EQ(data.count, 2);
  EXPECT_EQ(data.entries[0].index, P);  // sorted by parameter index
  EXPECT_EQ(data.entries[0].con_pos.size(), 2u);
  EXPECT_EQ(data.entries[1].index, Q);
  ASSERT_EQ(data.exprs.size(), 3u);
  // Row 0: the right-hand side is q negated twice; y's coefficient is p alone.
  EXPECT_EQ(data.exprs[0].row, 0);
  EXPECT_EQ(data.exprs[0].col, -5);
  EXPECT_EQ(data.exprs[0].code, (std::vector<int>{EP_PUSH_SPAR, Q, EP_NEGATE, EP_NEGATE}));
  EXPECT_EQ(data.exprs[1].col, 1);
  EXPECT_EQ(data.exprs[1].code, (std::vector<int>{EP_PUSH_SPAR, P}));
  // Row 1: x - p - y: the constant part -p, moved to the right-hand side.
  EXPECT_EQ(data.exprs[2].row, 1);
  EXPECT_EQ(data.exprs[2].code, (std::vector<int>{EP_PUSH_SPAR, P, EP_NEGATE, EP_NEGATE}));
  ASSERT_EQ(data.params.size(), 2u);
  EXPECT_EQ(data.params[0].occ_expr, (std::vector<int>{1, 2}));
  EXPECT_EQ(data.params[0].occ_pos, (std::vector<int>{1, 1}));
  EXPECT_EQ(data.params[1].occ_expr, (std::vector<int>{0}));
  double x[2] = {1, 1}, v = 0;
  EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_EQ(v, 3.0);  // parameters are 0 at a point
}

TEST_F(ListsTest, ObjectiveParametersAndNegatedLastTerm) {
  Lists l;
  l.nvars = 2;
  l.objective().words({EP_PUSH_SPAR, P}).x(0).op(EP_MULTIPLY).x(1).op(EP_NEGATE).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  const StoLPData &data = model_->instr->sto;
  ASSERT_EQ(data.exprs.size(), 1u);
  EXPECT_EQ(data.exprs[0].row, -1);
  EXPECT_EQ(data.exprs[0].col, 0);
  EXPECT_EQ(data.exprs[0].code, (std::vector<int>{EP_PUSH_SPAR, P}));
  EXPECT_EQ(data.entries[0].obj_pos.size(), 1u);
}

TEST_F(ListsTest, NonlinearModelsGetNoParameterRecords) {
  Lists l;
  l.nvars = 2;
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('L').words({EP_PUSH_SPAR, P}).x(0).op(EP_MULTIPLY).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(model_->instr->sto.count, 1);
  EXPECT_TRUE(model_->instr->sto.params.empty());
}

}  // namespace
