// Quadratic rows with one eigenvalue of the other sign become cones along
// their eigen directions: the conic model is solved and its optimum
// compared with the closed-form optimum of the original row; a constant
// that leaves a cone is carried by a fixed member, one that leaves a
// hyperboloid sheet, a second eigenvalue of the other sign, or an apex
// that may be negative is refused.
#include <cmath>
#include <vector>

#include "global/conic/conic.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class ConicEigenTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void TearDown() override {
    if (conic_) ZQdeleteModel(&conic_);
    ListsTest::TearDown();
  }
  // The row is declared convex on the side of its type (3 'L', 4 'G').
  int reform(Lists &l) {
    EXPECT_EQ(l.load(model_), 0);
    EXPECT_EQ(ZQsetConstraintProperty(model_, -1, 2), 0);
    EXPECT_EQ(ZQsetConstraintProperty(model_, 0, l.contypes[0] == 'G' ? 4 : 3), 0);
    int flag = 0;
    EXPECT_EQ(ZQconicReform(&conic_, model_, &flag), 0);
    return flag;
  }
  // X^2 + 4 X Y + Y^2 + a X + b Y - c <= 0 ('L') or its negation >= 0 ('G').
  static void row(Lists &l, char type, double a, double b, double c, int X = 0, int Y = 1) {
    const double s = type == 'L' ? 1 : -1;
    l.constraint(type)
        .c(s).x(X).x(X).op(EP_MULTIPLY).op(EP_MULTIPLY)
        .c(4 * s).x(X).op(EP_MULTIPLY).x(Y).op(EP_MULTIPLY).op(EP_PLUS)
        .c(s).x(Y).x(Y).op(EP_MULTIPLY).op(EP_MULTIPLY).op(EP_PLUS)
        .c(s * a).x(X).op(EP_MULTIPLY).op(EP_PLUS)
        .c(s * b).x(Y).op(EP_MULTIPLY).op(EP_PLUS)
        .c(s * c).op(EP_MINUS);
  }
  ZQmodel *conic_ = nullptr;
};

// x^2 + 4xy + y^2 <= -k with x in [3, 5], y <= 0 lies between the roots
// y = -2x -+ sqrt(3x^2 - k); the largest y is -6 + sqrt(27 - k) at x = 3.
// In shifted variables X = x - 1, Y = y + 1 the row gains linear terms.
TEST_F(ConicEigenTest, IndefiniteBlockBecomesAQuadraticCone) {
  struct Case {
    const char *name;
    char type;
    bool shifted;
    double k;  // the constant on the right
  };
  for (const Case &c : {Case{"plain", 'L', false, 0}, Case{"shifted", 'L', true, 0},
                        Case{"shifted, greater-or-equal row", 'G', true, 0},
                        Case{"constant of the cone's sign", 'L', true, 1},
                        Case{"constant on its own", 'L', false, 2}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 2;
    l.objective(ZQ_MAX).x(1);
    // shifted: (X+1)^2 + 4(X+1)(Y-1) + (Y-1)^2 = X^2 + 4XY + Y^2 - 2X + 2Y - 2
    if (c.shifted) row(l, c.type, -2, 2, 2 - c.k);
    else row(l, c.type, 0, 0, -c.k);
    const double d = c.shifted ? 1 : 0;
    l.lb = {3 - d, -3 + d}, l.ub = {5 - d, 0 + d};
    ASSERT_EQ(reform(l), 1);
    ASSERT_EQ(conic_->ncones, 1);
    EXPECT_EQ(conic_->cone_type[0], 'Q');
    EXPECT_EQ(conic_->contype[0], 'N');  // the row is the cone
    ZQdeleteModel(&conic_);
    int status = -1;
    ASSERT_EQ(ZQconicSolve(model_, &status), 0);
    ASSERT_NE(status, 0);
    EXPECT_NEAR(model_->sol->x[1], -6 + std::sqrt(27 - c.k) + d, 1e-5);
    EXPECT_NEAR(model_->sol->x[0], 3 - d, 1e-5);
  }
}

TEST_F(ConicEigenTest, RefusedBlocks) {
  struct Case {
    const char *name;
    double lx, ux;  // bounds of x (y in [-3, 0])
    double k;
    bool second;    // add -z^2 - x z: a second eigenvalue of the other sign
  };
  for (const Case &c : {Case{"hyperboloid sheet", 3, 5, -1, false}, Case{"apex of both signs", -1, 5, 0, false},
                        Case{"two eigenvalues of the other sign", 3, 5, 0, true}}) {
    SCOPED_TRACE(c.name);
    TearDown(), SetUp();
    Lists l;
    l.nvars = 3;
    l.objective(ZQ_MAX).x(1);
    row(l, 'L', 0, 0, -c.k);
    if (c.second) {
      std::vector<int> &r = l.cons.back();
      r.erase(r.end() - 3, r.end());  // drop "c MINUS": the row goes on
      l.row = &r;
      l.c(2).x(2).x(2).op(EP_MULTIPLY).op(EP_MULTIPLY).op(EP_MINUS).x(0).x(2).op(EP_MULTIPLY).op(EP_MINUS);
    }
    l.lb = {c.lx, -3, -1}, l.ub = {c.ux, 0, 1};
    EXPECT_EQ(reform(l), 0);
    EXPECT_EQ(conic_, nullptr);
  }
}

TEST_F(ConicEigenTest, SquareOfTheOtherSignCarriesAConstant) {
  // min z s.t. x^2 + 1 <= z^2, x in [2, 10], z >= 0: z = sqrt(5).
  Lists l;
  l.nvars = 2;
  l.objective().x(1);
  l.constraint('L').x(0).x(0).op(EP_MULTIPLY).x(1).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1).op(EP_PLUS);
  l.lb = {2, 0}, l.ub = {10, 10};
  ASSERT_EQ(reform(l), 1);
  ASSERT_EQ(conic_->ncones, 1);
  EXPECT_EQ(conic_->cone_type[0], 'Q');
  ASSERT_EQ(conic_->cone_beg[1] - conic_->cone_beg[0], 3);  // z, x and the fixed 1
  const int fixed = conic_->cone_col[conic_->cone_beg[0] + 2];
  EXPECT_EQ(conic_->lb[fixed], 1.0);
  EXPECT_EQ(conic_->ub[fixed], 1.0);
  ZQdeleteModel(&conic_);
  int status = -1;
  ASSERT_EQ(ZQconicSolve(model_, &status), 0);
  ASSERT_NE(status, 0);
  EXPECT_NEAR(model_->sol->x[1], std::sqrt(5.0), 1e-5);
}

}  // namespace
