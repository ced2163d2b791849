// Bounds of a defined variable by optimization: the index check, the ends
// that read as "no bound" (at or beyond 1e30; 0 is a bound), and a pair with
// no finite end that needs no solve.
#include <gtest/gtest.h>

#include "global/linearize/linearize.h"
#include "instruct/lists_fixture.h"

namespace {

class LinearizeOptBound : public tarvo_test::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    tarvo_test::Lists l;
    l.nvars = 2, l.lb = {0, -5}, l.ub = {4, 5};
    l.objective().x(0).x(1).op(EP_MULTIPLY);
    l.constraint('L').x(0).x(1).op(EP_PLUS).c(3).op(EP_MINUS);
    ASSERT_EQ(l.load(model_), 0);
  }
};

TEST_F(LinearizeOptBound, BadIndexGivesAnInternalErrorAndZeroEnds) {
  for (int j : {-1, 2}) {
    double lo = -3, hi = 3;
    EXPECT_EQ(CalcOptVarBnd(model_, j, &lo, &hi), ZQERR_INTERNAL_ERROR);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
  }
}

TEST_F(LinearizeOptBound, NoFiniteEndSolvesNothing) {
  const struct {
    double lo, hi;
  } cases[] = {{-1e30, 1e30}, {-2e30, 1e31}, {-1e25, 1e21}};
  for (const auto &c : cases) {
    double lo = c.lo, hi = c.hi;
    const int code_len = model_->instr->con.code_len;
    EXPECT_EQ(CalcOptVarBnd(model_, 1, &lo, &hi), 0);
    EXPECT_EQ(lo, c.lo);
    EXPECT_EQ(hi, c.hi);
    EXPECT_EQ(model_->instr->con.code_len, code_len);
  }
}

TEST_F(LinearizeOptBound, AFiniteEndNeedsADefiningRow) {
  // An end of 0 is an ordinary bound: a solve is asked for and variable 1
  // has no defining row.
  double lo = 0, hi = 1e30;
  const int code_len = model_->instr->con.code_len;
  EXPECT_NE(CalcOptVarBnd(model_, 1, &lo, &hi), 0);
  EXPECT_EQ(model_->instr->con.code_len, code_len);
}

}  // namespace
