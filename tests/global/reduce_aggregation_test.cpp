// Model aggregation: refusals, variables written out through their
// defining equalities, slack columns folded into inequalities, and the
// restore of the eliminated values into the model or a ZQcopyIMData copy.
#include <algorithm>

#include "global/reduce_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ReduceTest;

class AggregationTest : public ReduceTest {
 protected:
  void SetUp() override {
    ReduceTest::SetUp();
    // Linear rows keep their code, so that they can be rewritten.
    ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  }
  // min y (y free, or integer) s.t. y - 2x = 1 written with y's coefficient `cy`.
  void load_defined_objective(double cy, const char *types = "CC") {
    Lists l;
    l.nvars = 2;
    l.vartypes = types;
    l.objective().x(1);
    // cy*y - cy*2x - cy = 0
    l.constraint('E').c(cy).x(1).op(EP_MULTIPLY).c(2 * cy).x(0).op(EP_MULTIPLY).op(EP_MINUS).c(cy).op(EP_MINUS);
    l.lb = {-5, -1e30}, l.ub = {5, 1e30};
    ASSERT_EQ(l.load(model_), 0);
  }
  bool child_divides() const {
    const Instruction &st = *child_->instr;
    for (const Equation *eq : {&st.obj, &st.con})
      for (int pc = 0; pc < eq->code_len; pc += instruction_words(eq->code.data(), pc, eq->code_len))
        if (eq->code[static_cast<size_t>(pc)] == EP_DIVIDE) return true;
    return false;
  }
};

TEST_F(AggregationTest, RefusalsAndEmptyLists) {
  load_defined_objective(1);
  const int bad_rows[] = {-2}, past_end[] = {1}, objective[] = {-1};
  EXPECT_EQ(ZQmodelAggregation(&child_, nullptr, 1, objective, &status_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQmodelAggregation(&child_, model_, -1, objective, &status_), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQmodelAggregation(&child_, model_, 2, objective, &status_), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQmodelAggregation(&child_, model_, 1, bad_rows, &status_), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQmodelAggregation(&child_, model_, 1, past_end, &status_), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(child_, nullptr);
  ASSERT_EQ(ZQmodelAggregation(&child_, model_, 0, objective, &status_), 0);
  EXPECT_EQ(status_, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(child_, nullptr);
}

TEST_F(AggregationTest, ObjectiveVariableIsWrittenOutThroughItsEquality) {
  // With coefficient 1 the expansion divides by -1; with -1 it does not divide.
  for (double cy : {1.0, -1.0}) {
    SCOPED_TRACE(cy);
    TearDown();
    SetUp();
    load_defined_objective(cy);
    const int objective[] = {-1};
    ASSERT_EQ(ZQmodelAggregation(&child_, model_, 1, objective, &status_), 0);
    ASSERT_EQ(status_, ZQ_STATUS_LOADED);
    EXPECT_DOUBLE_EQ(value(child_, 0, 0, {0.7, 100}), 2 * 0.7 + 1);
    EXPECT_EQ(value(child_, 1, 0, {0.7, 100}), 0.0);
    EXPECT_EQ(child_divides(), cy != -1.0);
    give_solution(child_, {0.7, 0}, {0});
    ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
    EXPECT_DOUBLE_EQ(model_->sol->x[1], 2 * 0.7 + 1);
  }
}

TEST_F(AggregationTest, IntegerObjectiveVariableIsKept) {
  load_defined_objective(1, "CI");
  const int objective[] = {-1};
  ASSERT_EQ(ZQmodelAggregation(&child_, model_, 1, objective, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_DOUBLE_EQ(value(child_, 0, 0, {0.7, 3}), 3);
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {1, 3}), value(model_, 1, 0, {1, 3}));
  EXPECT_EQ(list_count(model_, ElimList::aggregation), 0);
}

TEST_F(AggregationTest, SlackColumnBecomesAnInequalityAndComesBack) {
  // x + s = 4 with s >= 0 only there; a second row x^2 <= 9 is chosen.
  Lists l;
  l.nvars = 2;
  l.objective().x(0);
  l.constraint('E').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  l.constraint('L').x(0).x(0).op(EP_MULTIPLY).c(9).op(EP_MINUS);
  l.lb = {-10, 0}, l.ub = {10, 1e30};
  ASSERT_EQ(l.load(model_), 0);
  const int chosen[] = {1};
  ASSERT_EQ(ZQmodelAggregation(&child_, model_, 1, chosen, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  EXPECT_EQ(child_->contype[0], 'L');
  EXPECT_DOUBLE_EQ(value(child_, 1, 0, {1.5, 100}), 1.5 - 4);
  // A copy with the elimination record restores as the model does.
  int rc = -1;
  ZQmodel *copy = ZQcopyIMData(model_, &rc);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(rc, 0);
  give_solution(child_, {1.5, 0}, {0, 0});
  for (ZQmodel *full : {model_, copy}) {
    ASSERT_EQ(ZQrestoreSolution(child_, full), 0);
    EXPECT_DOUBLE_EQ(full->sol->x[1], 4 - 1.5);
  }
  ZQdeleteModel(&copy);
}

TEST_F(AggregationTest, MutuallyDefiningRowsDoNotExpandForever) {
  // u + v = 1 and u - v + w = 3 could define u through v and v through u.
  Lists l;
  l.nvars = 3;
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).c(1).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_MINUS).x(2).op(EP_PLUS).c(3).op(EP_MINUS);
  l.lb = {-1e30, -1e30, -5}, l.ub = {1e30, 1e30, 5};
  ASSERT_EQ(l.load(model_), 0);
  const int objective[] = {-1};
  ASSERT_EQ(ZQmodelAggregation(&child_, model_, 1, objective, &status_), 0);
  ASSERT_EQ(status_, ZQ_STATUS_LOADED);
  // Whatever was eliminated, the restored point satisfies every row.
  give_solution(child_, {0.25, 0.25, 0.5}, {0, 0});
  ASSERT_EQ(ZQrestoreSolution(child_, model_), 0);
  std::vector<double> x(model_->sol->x, model_->sol->x + 3);
  const double obj_child = value(child_, 0, 0, {0.25, 0.25, 0.5});
  EXPECT_NEAR(value(model_, 0, 0, x), obj_child, 1e-12);
  // The rows used up (constant 0 in the aggregated model) hold at the restored point.
  for (int i = 0; i < 2; ++i) {
    if (value(child_, 1, i, {0, 0, 0}) != 0.0 || value(child_, 1, i, {1, 2, 3}) != 0.0) continue;
    EXPECT_NEAR(value(model_, 1, i, x), 0.0, 1e-12) << i;
  }
}

}  // namespace
