// Case-splitting propagation: conditional rows split on their condition,
// integer variables of nonlinear terms on their end values, and products
// that must vanish on either factor; the box keeps the hull of the cases
// that hold a point.
#include <gtest/gtest.h>

#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

class CaseSplits : public tarvo_test::ListsTest {
 protected:
  double lo(int j) { return model_->instr->vars.lb[static_cast<size_t>(j)]; }
  double hi(int j) { return model_->instr->vars.ub[static_cast<size_t>(j)]; }
  int split(int nb, int (*f)(ZQmodel *, Box *, int, int, const double *, int *, double, lt_time,
                             int, int)) {
    infeasible_ = -1;
    return f(model_, nullptr, nb, 0, nullptr, &infeasible_, 1e-6, lt_get_cputime(), 10, 1);
  }
  int infeasible_ = -1;
};

TEST_F(CaseSplits, ConditionThatCannotHoldIsFixed) {
  // w3 = IF(c0, x1, x2), w in [5, 6], x1 in [0, 1], x2 in [0, 10], c binary.
  tarvo_test::Lists l;
  l.nvars = 4, l.vartypes = "BCCC", l.lb = {0, 0, 0, 5}, l.ub = {1, 1, 10, 6};
  l.objective().x(3);
  l.constraint('E').x(0).x(1).x(2).op(EP_IF).x(3).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(split(3, disc_cons_prob_NL), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_EQ(hi(0), 0.0);  // c = 1 holds no point
  EXPECT_GE(lo(2), 5 - 1e-9);
  EXPECT_LE(hi(2), 6 + 1e-9);
}

TEST_F(CaseSplits, IntegerEndValueThatHoldsNoPoint) {
  // w2 = x0 * y1 with w in [1, 2], y in [1, 2], integer x in [0, 1]: x = 0 is empty.
  tarvo_test::Lists l;
  l.nvars = 3, l.vartypes = "ICC", l.lb = {0, 1, 1}, l.ub = {1, 2, 2};
  l.objective().x(2);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(split(2, intv_cons_prob_NL), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_EQ(lo(0), 1.0);
  EXPECT_EQ(hi(0), 1.0);
}

TEST_F(CaseSplits, VanishingProductFixesTheFactorThatCanBeZero) {
  // w2 = x0 * y1 = 0 with x, y in ranges holding 0, and y - z3 >= 0.5 with
  // z in [0, 1]: y = 0 holds no point, so x = 0.
  tarvo_test::Lists l;
  l.nvars = 4, l.lb = {-2, -1, 0, 0}, l.ub = {2, 1, 0, 1};
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.constraint('G').x(1).x(3).op(EP_MINUS).c(0.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(split(2, comp_cons_prob_NL), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_EQ(lo(0), 0.0);
  EXPECT_EQ(hi(0), 0.0);
}

TEST_F(CaseSplits, DecisionCarriesToTheNextProduct) {
  // w2 = x0 * y1 = 0 (y = 0 impossible by y - z5 >= 0.5), w4 = x0 * z3 = 0:
  // x becomes [0, 0] in the first split, and the second row needs no split.
  tarvo_test::Lists l;
  l.nvars = 6, l.lb = {-2, -1, 0, -1, 0, 0}, l.ub = {2, 1, 0, 1, 0, 0.25};
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.constraint('E').x(0).x(3).op(EP_MULTIPLY).x(4).op(EP_MINUS);
  l.constraint('G').x(1).x(5).op(EP_MINUS).c(0.5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(split(4, comp_cons_prob_NL), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_EQ(lo(0), 0.0);
  EXPECT_EQ(hi(0), 0.0);
  EXPECT_EQ(lo(3), -1.0);  // z keeps its range
  EXPECT_EQ(hi(3), 1.0);
}

TEST_F(CaseSplits, NoStructureChangesNothing) {
  tarvo_test::Lists l;
  l.nvars = 3, l.lb = {1, 1, 0}, l.ub = {3, 3, 100};
  l.objective().x(2);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS);
  l.constraint('L').x(0).op(EP_SQR).c(100).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  for (auto f : {disc_cons_prob_NL, intv_cons_prob_NL, comp_cons_prob_NL}) {
    ASSERT_EQ(split(2, f), 0);
    EXPECT_EQ(infeasible_, 0);
    EXPECT_EQ(hi(2), 100.0);
  }
}

}  // namespace
