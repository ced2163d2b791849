// Propagation over hand-built atomic models, where every nonlinear operator
// has an auxiliary variable w and a defining row f(args) - w = 0: the
// defining rows narrow their arguments from w's range, the bounds enclose
// the exact ones, and sampled feasible points are never cut off.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

class AtomicPropagation : public tarvo_test::ListsTest {
 protected:
  // Variables x0, x1 and the auxiliary w = x2; one defining row built by `row`.
  template <typename Row>
  void load(std::vector<double> lb, std::vector<double> ub, Row row, int nvars = 3) {
    tarvo_test::Lists l;
    l.nvars = nvars, l.lb = lb, l.ub = ub;
    l.objective().x(0);
    row(l.constraint('E'));
    l.x(nvars - 1).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(defined_variable(model_, 0), nvars - 1);
  }
  int run(int nb) {
    infeasible_ = -1;
    return cons_prob_NL(model_, nullptr, nb, 0, nullptr, &infeasible_, 1e-6, 0);
  }
  double lo(int j) { return model_->instr->vars.lb[static_cast<size_t>(j)]; }
  double hi(int j) { return model_->instr->vars.ub[static_cast<size_t>(j)]; }
  int infeasible_ = -1;
};

TEST_F(AtomicPropagation, ProductNarrowsBothFactors) {
  load({1, 1, 2}, {10, 10, 4}, [](tarvo_test::Lists &l) { l.x(0).x(1).op(EP_MULTIPLY); });
  ASSERT_EQ(run(2), 0);
  EXPECT_EQ(infeasible_, 0);
  for (int j = 0; j < 2; ++j) {
    EXPECT_LE(lo(j), 1.0);
    EXPECT_GE(hi(j), 4.0);
    EXPECT_LE(hi(j), 4.0 + 1e-9);
  }
  // No feasible point is cut off: x * y in [2, 4] with x, y in [1, 10].
  for (double x = 1; x <= 4; x += 0.25)
    for (double y = 1; y <= 4; y += 0.25)
      if (x * y >= 2 && x * y <= 4) {
        ASSERT_GE(x, lo(0));
        ASSERT_LE(x, hi(0));
        ASSERT_LE(y, hi(1));
      }
}

TEST_F(AtomicPropagation, SquareRootRestrictsItsDomain) {
  load({-5, 0}, {10, 2}, [](tarvo_test::Lists &l) { l.x(0).op(EP_SQRT); }, 2);
  ASSERT_EQ(run(1), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_GE(lo(0), -1e-12);
  EXPECT_LE(lo(0), 0.0);
  EXPECT_GE(hi(0), 4.0);
  EXPECT_LE(hi(0), 4.0 + 1e-9);
}

TEST_F(AtomicPropagation, DomainKeepingModeLeavesTheLowerEnd) {
  tarvo_test::Lists l;
  l.nvars = 3, l.lb = {-5, 0, 0}, l.ub = {10, 2, 10};
  l.objective().x(0);
  l.constraint('L').x(2).c(100).op(EP_MINUS);  // row 0: a plain row
  l.constraint('E').x(0).op(EP_SQRT).x(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  int inf = 0;
  ASSERT_EQ(cons_proj_NL_i(model_, -1, 1, nullptr, nullptr, &inf), 0);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(lo(0), -5.0);
  EXPECT_LE(hi(0), 4.0 + 1e-9);
  ASSERT_EQ(cons_proj_NL_i(model_, 1, 1, nullptr, nullptr, &inf), 0);
  EXPECT_GE(lo(0), 0.0);
}

TEST_F(AtomicPropagation, EmptyDomainIsInfeasible) {
  load({-3, -5}, {-1, 5}, [](tarvo_test::Lists &l) { l.x(0).op(EP_LN); }, 2);
  int inf = 0;
  ASSERT_EQ(cons_proj_NL_i(model_, 0, 1, nullptr, nullptr, &inf), 0);
  EXPECT_EQ(inf, 1);  // ln of a negative range
}

TEST_F(AtomicPropagation, RowThatDefinesNoVariableIsLeftAlone) {
  tarvo_test::Lists l;
  l.nvars = 2, l.lb = {1, 1}, l.ub = {10, 10};
  l.objective().x(0);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  EXPECT_EQ(defined_variable(model_, 0), -1);
  int inf = 0;
  ASSERT_EQ(cons_proj_NL_i(model_, 0, 2, nullptr, nullptr, &inf), 0);
  EXPECT_EQ(hi(0), 10.0);
}

TEST_F(AtomicPropagation, ChangeOfAnAuxiliaryFollowsItsChain) {
  // w2 = x0 * x1 (row 0), w3 = sqr(w2) (row 1), w3 <= 4 (row 2): w2 in [-2, 2],
  // so x0 * x1 <= 2 and with x0, x1 in [1, 10] both end up in [1, 2].
  tarvo_test::Lists l;
  l.nvars = 4, l.lb = {1, 1, -100, 0}, l.ub = {10, 10, 100, 1e4};
  l.objective().x(0);
  l.constraint('E').x(0).x(1).op(EP_MULTIPLY).x(2).op(EP_MINUS);
  l.constraint('E').x(2).op(EP_SQR).x(3).op(EP_MINUS);
  l.constraint('L').x(3).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(run(2), 0);
  EXPECT_EQ(infeasible_, 0);
  EXPECT_LE(hi(3), 4 + 1e-9);
  EXPECT_LE(hi(2), 2 + 1e-9);
  EXPECT_LE(hi(0), 2 + 1e-9);
  EXPECT_LE(hi(1), 2 + 1e-9);
  EXPECT_GE(hi(0), 2.0);
}

}  // namespace
