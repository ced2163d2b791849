// The base-10 disaggregation of bilinear terms: the lowest power each
// pivot's upper bound gives, the counts of variables and rows per pivot and
// per term, a point of the graph that meets every row with its digits
// chosen, and a pivot with upper bound 0 that adds nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "global/multilinear/multilinear.h"
#include "model/side_records.h"
#include "relax_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class BltEnvelope : public ListsTest {
 protected:
  // x0 in [0, ux], x1 in [0, uy], x2 = x0·x1; a list with pivot x0 and,
  // when asked, the term x2 = x0·x1.
  void load(double ux, double uy, bool term) {
    Lists l;
    l.nvars = 3, l.lb = {0, 0, 0}, l.ub = {ux, uy, ux * uy};
    l.objective().x(0).op(EP_EXP);
    l.constraint('L').x(0);
    ASSERT_EQ(l.load(model_), 0);
    auto *d = static_cast<BLTData *>(std::calloc(1, sizeof(BLTData)));
    d->nDisc = 1, d->discVar = static_cast<int *>(std::malloc(sizeof(int)));
    d->discVar[0] = 0;
    d->nTerm = term ? 1 : 0;
    d->termVar = static_cast<int *>(std::malloc(sizeof(int)));
    d->termPartner = static_cast<int *>(std::malloc(sizeof(int)));
    d->termDisc = static_cast<int *>(std::malloc(sizeof(int)));
    d->termVar[0] = 2, d->termPartner[0] = 1, d->termDisc[0] = 0;
    model_->blt_data = d;
  }
  const VariableTable &vars() { return model_->instr->vars; }
  int nrows() { return model_->instr->con.nrows; }
};

TEST_F(BltEnvelope, UpperBoundGivesTheLowestPower) {
  struct Case {
    double u;
    int p;
  };
  for (const Case c : {Case{1000, -2}, Case{1e6, 1}, Case{7, -4}, Case{1e30, 25}, Case{0.5, -5}}) {
    SCOPED_TRACE(c.u);
    TearDown(), SetUp();
    load(c.u, 1, false);
    ASSERT_EQ(BLT_add_terms(model_, model_), 0);
    ASSERT_EQ(vars().count, 3 + 51);
    EXPECT_EQ(nrows(), 1 + 6);
    EXPECT_DOUBLE_EQ(vars().ub[3 + 50], std::pow(10.0, c.p));  // the remainder's bound
  }
}

// u = 7, y = 2: x = 3.14159 with digits 3, 1, 4, 1, 5 at the powers 0 to
// -4, dx = 0.00009; the chosen copies are 2, the others 0; dw = 0.00018.
TEST_F(BltEnvelope, PointOfTheGraphMeetsEveryRow) {
  load(7, 2, true);
  ASSERT_EQ(BLT_add_terms(model_, model_), 0);
  ASSERT_EQ(vars().count, 3 + 51 + 51);
  ASSERT_EQ(nrows(), 1 + 6 + 110);
  std::vector<double> pt(vars().count, 0.0);
  const double x = 3.14159, y = 2;
  pt[0] = x, pt[1] = y, pt[2] = x * y;
  const int digits[5] = {5, 1, 4, 1, 3};  // powers -4..0
  for (int l = 0; l < 5; ++l) {
    pt[3 + l * 10 + digits[l]] = 1;
    pt[54 + l * 10 + digits[l]] = y;
  }
  pt[53] = 0.00009, pt[104] = 0.00018;
  for (int r = 1; r < nrows(); ++r)
    EXPECT_TRUE(tarvo_test::row_holds(model_, r, pt, 1e-9)) << "row " << r;
}

TEST_F(BltEnvelope, PivotWithUpperBoundZeroAddsNothing) {
  load(0, 2, true);
  ASSERT_EQ(BLT_add_terms(model_, model_), 0);
  EXPECT_EQ(vars().count, 3);
  EXPECT_EQ(nrows(), 1);
}

}  // namespace
