// Midpoint-bisection forms of products and quotients: the split point
// (kept inside the box, including a box narrower than the offset), the
// variables and rows of the four-quadrant form with every nonlinear row
// handed to the walk, and the copies' bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global/multilinear/multilinear.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::con_row;
using tarvo_test::Lists;
using tarvo_test::ListsTest;

TEST(MidbisSplit, PointsNearABoundAndNarrowBoxes) {
  struct Case {
    const char *name;
    bool quotient;
    double x0, lo, hi, want;
  };
  const double t = 1e-4;
  const std::vector<Case> cases = {
      {"product at lo + t keeps the point", false, 1 + t, 1, 3, 1 + t},
      {"product at the bound splits at the middle", false, 1, 1, 3, 2},
      {"quotient at lo + t moves off the bound", true, 1 + t, 1, 3, 1 + t},
      {"quotient at 100 moves by t |lo|", true, 100, 100, 200, 100.01},
      {"quotient at 0.5 moves by t", true, 0.5, 0.5, 2, 0.5001},
      {"quotient at the upper bound", true, 3, 1, 3, 3 - 3e-4},
      {"quotient inside keeps the point", true, 2, 1, 3, 2},
      {"quotient in a box narrower than the offset splits at the middle", true, 1, 1, 1.00005,
       1.000025},
      {"not a number gives the middle", true, NAN, 1, 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double s = midbis_split(c.quotient, c.x0, c.lo, c.hi, t);
    EXPECT_NEAR(s, c.want, 1e-12);
    EXPECT_GT(s, c.lo);
    EXPECT_LT(s, c.hi);
  }
}

class Midbis : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    Lists l;  // x0 = x, x1 = y, x2 = w
    l.nvars = 3, l.lb = {-2, 1, -100}, l.ub = {4, 3, 100};
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0);
    ASSERT_EQ(l.load(model_), 0);
  }
};

TEST_F(Midbis, FourQuadrantFormWithItsRowsRelaxed) {
  for (bool quotient : {false, true}) {
    SCOPED_TRACE(quotient);
    TearDown(), SetUp();
    RelaxStack s;
    relax_stack_init(s, 4);
    int top = -1;
    const int n0 = model_->instr->vars.count;
    const int rc = quotient ? add_divid_midbis_cuts(model_, s, &top, 3, 2, 0, 1, -2, 4, 2, 1, 3, 1)
                            : add_mult_midbis_cuts(model_, s, &top, 3, 2, 0, 1, -2, 4, 2, 1, 3, 1);
    ASSERT_EQ(rc, 0);
    const VariableTable &v = model_->instr->vars;
    // bounds-only relaxation: every relaxed row's operator became a variable
    ASSERT_EQ(model_->instr->con.nrows, 1 + 20);
    EXPECT_EQ(v.count - n0, 24 + 16);
    int binaries = 0;
    for (int j = n0; j < n0 + 4; ++j) binaries += v.types[j] == 'B';
    EXPECT_EQ(binaries, 4);
    // xm = 1: x1, x2 in [-2, 1], x3, x4 in [0, 4]
    EXPECT_EQ(v.lb[n0 + 8], -2);
    EXPECT_EQ(v.ub[n0 + 9], 1);
    EXPECT_EQ(v.lb[n0 + 10], 0);
    EXPECT_EQ(v.ub[n0 + 11], 4);
    int plain = 0;
    for (int r = 1; r <= 20; ++r) {
      const std::string row = con_row(model_, r);
      EXPECT_EQ(row.find(" * "), std::string::npos) << row;
      EXPECT_EQ(row.find(" / "), std::string::npos) << row;
      plain += row.find(" + ") != std::string::npos;
    }
    EXPECT_EQ(plain, 4);  // the selector row and the three sums
  }
}

// x^2 over [-1, 2] splits at 0: two binaries, the halves [-1, 0] and
// [0, 2], their powers in [0, 1] and [0, 4], and nine rows, six relaxed.
TEST_F(Midbis, PowerSplitsAtZeroIntoTwoHalves) {
  RelaxStack s;
  relax_stack_init(s, 4);
  int top = -1;
  const int n0 = model_->instr->vars.count;
  ASSERT_EQ(add_powx_midbis_cuts(model_, s, &top, 3, 2, 0, 1.5, -1, 2, 2), 0);
  const VariableTable &v = model_->instr->vars;
  ASSERT_EQ(model_->instr->con.nrows, 1 + 9);
  EXPECT_EQ(v.types[n0], 'B');
  EXPECT_EQ(v.types[n0 + 1], 'B');
  EXPECT_EQ(v.lb[n0 + 2], -1);
  EXPECT_EQ(v.ub[n0 + 2], 0);
  EXPECT_EQ(v.lb[n0 + 3], 0);
  EXPECT_EQ(v.ub[n0 + 3], 2);
  EXPECT_NEAR(v.ub[n0 + 6], 1, 1e-12);
  EXPECT_NEAR(v.ub[n0 + 7], 4, 1e-12);
  EXPECT_NEAR(v.lb[n0 + 6], 0, 1e-12);
  int plain = 0;
  for (int r = 1; r <= 9; ++r) plain += con_row(model_, r).find(" + ") != std::string::npos;
  EXPECT_EQ(plain, 3);  // the selector row and the two sums stay as written
}

}  // namespace
