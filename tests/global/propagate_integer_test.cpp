// Integer-type propagation through the defining rows of auxiliary variables
// and through equalities with integer data.
#include <gtest/gtest.h>

#include <string>

#include "global/propagate/propagate.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace {

class IntegerTypes : public tarvo_test::ListsTest {
 protected:
  std::string types() {
    const auto &t = model_->instr->vars.types;
    return std::string(t.begin(), t.begin() + model_->instr->vars.count);
  }
};

TEST_F(IntegerTypes, SumsAndProductsOfIntegersAlongTheChain) {
  // w2 = x0 + x1 (row 0), v4 = w2 * z3 (row 1); x0, x1, z3 integer.
  tarvo_test::Lists l;
  l.nvars = 5, l.vartypes = "IICIC", l.lb = {0, 0, -20, 0, -100}, l.ub = {5, 5, 20, 5, 100};
  l.objective().x(4).x(0).op(EP_MULTIPLY);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS);
  l.constraint('E').x(2).x(3).op(EP_MULTIPLY).x(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(prop_intvar(model_), 0);
  EXPECT_EQ(types(), "IIIII");
}

TEST_F(IntegerTypes, ConditionalAndPowerRules) {
  // w1 = IF(c0, 3, 5) (row 0); w3 = IF(c2, 3, 5.5) (row 1); w5 = (-2) ^ y4 (row 2).
  tarvo_test::Lists l;
  l.nvars = 6, l.lb = {0, -10, 0, -10, 0, -100}, l.ub = {1, 10, 1, 10, 3, 100};
  l.objective().x(1).x(3).op(EP_PLUS).x(5).op(EP_PLUS);
  l.constraint('E').x(0).c(3).c(5).op(EP_IF).x(1).op(EP_MINUS);
  l.constraint('E').x(2).c(3).c(5.5).op(EP_IF).x(3).op(EP_MINUS);
  l.constraint('E').c(-2).x(4).op(EP_POWER).x(5).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(prop_intvar(model_), 0);
  EXPECT_EQ(types(), "BIBCII");
}

TEST_F(IntegerTypes, EqualityWithIntegerDataTypesItsContinuousVariable) {
  // 2 x0 + 3 x1 - y2 = 4 with x integer; a nonlinear row keeps the lists.
  tarvo_test::Lists l;
  l.nvars = 3, l.vartypes = "IIC", l.lb = {0, 0, -100}, l.ub = {10, 10, 100};
  l.objective().x(0).x(2).op(EP_MULTIPLY);
  l.constraint('E').c(2).x(0).op(EP_MULTIPLY).c(3).x(1).op(EP_MULTIPLY).op(EP_PLUS).x(2)
      .op(EP_MINUS).c(4).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(prop_intvar(model_), 0);
  EXPECT_EQ(types(), "III");
  EXPECT_EQ(model_->vartype[2], 'I');
}

TEST_F(IntegerTypes, RowWithoutARuleStopsThePropagation) {
  tarvo_test::Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective().x(0).x(1).op(EP_MULTIPLY);
  l.constraint('E').x(0).op(EP_FLOOR).x(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  // Put an operator without a rule in the row's operator word.
  Equation &con = model_->instr->con;
  con.code[static_cast<size_t>(con.end[0]) - 4] = EP_QUADPROD;
  EXPECT_EQ(prop_intvar(model_), 2067);
}

}  // namespace
