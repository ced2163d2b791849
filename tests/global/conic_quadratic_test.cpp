// Quadratic rows to cones: the epigraph form of a convex row, parts that
// are a cone by themselves (a wrong-sign square or product), refusals, and
// a solve of the result.
#include <cmath>
#include <string>
#include <vector>

#include "global/conic/conic.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class ConicQuadraticTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void TearDown() override {
    if (conic_) ZQdeleteModel(&conic_);
    ListsTest::TearDown();
  }
  // Objective: linear (code 2); row 0: the quadratic row (code 3, 'L').
  int reform(Lists &l) {
    EXPECT_EQ(l.load(model_), 0);
    EXPECT_EQ(ZQsetConstraintProperty(model_, -1, 2), 0);
    EXPECT_EQ(ZQsetConstraintProperty(model_, 0, 3), 0);
    int flag = 0;
    EXPECT_EQ(ZQconicReform(&conic_, model_, &flag), 0);
    return flag;
  }
  std::vector<int> cone(int k) const {
    return {conic_->cone_col + conic_->cone_beg[k], conic_->cone_col + conic_->cone_beg[k + 1]};
  }
  ZQmodel *conic_ = nullptr;
};

TEST_F(ConicQuadraticTest, ConvexRowBecomesAnEpigraphWithARotatedCone) {
  // min -x - y s.t. x^2 + y^2 <= 4: x = y = sqrt(2).
  Lists l;
  l.nvars = 2;
  l.objective().c(0).x(0).op(EP_MINUS).x(1).op(EP_MINUS);
  l.constraint('L').x(0).x(0).op(EP_MULTIPLY).x(1).x(1).op(EP_MULTIPLY).op(EP_PLUS).c(4).op(EP_MINUS);
  l.lb = {-10, -10}, l.ub = {10, 10};
  ASSERT_EQ(reform(l), 1);
  ASSERT_EQ(conic_->ncones, 1);
  EXPECT_EQ(conic_->cone_type[0], 'R');
  const std::vector<int> members = cone(0);
  ASSERT_EQ(members.size(), 4u);
  const int t = members[0], h = members[1];
  EXPECT_EQ(members[2], 0);
  EXPECT_EQ(members[3], 1);
  EXPECT_EQ(conic_->lb[h], 0.5);
  EXPECT_EQ(conic_->ub[h], 0.5);
  // Row 0 is t <= 4.
  EXPECT_EQ(conic_->contype[0], 'L');
  EXPECT_EQ(conic_->rhs[0], 4);
  for (int j = 0; j < conic_->nvars; ++j)
    for (int k = conic_->acol_beg[j]; k < conic_->acol_beg[j] + conic_->acol_len[j]; ++k)
      if (conic_->arow[k] == 0) {
        EXPECT_EQ(j, t);
        EXPECT_EQ(conic_->acoef[k], 1);
      }
  int status = -1;
  ASSERT_EQ(ZQconicSolve(model_, &status), 0);
  ASSERT_NE(status, 0);
  EXPECT_NEAR(model_->sol->x[0], std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(model_->sol->x[1], std::sqrt(2.0), 1e-5);
}

TEST_F(ConicQuadraticTest, CoupledSquaresGoThroughAFactor) {
  // max x s.t. x^2 + 2xy + 2y^2 <= 4, i.e. (x + y)^2 + y^2 <= 4: x = 2 sqrt(2), y = -sqrt(2).
  Lists l;
  l.nvars = 2;
  l.objective(ZQ_MAX).x(0);
  l.constraint('L')
      .x(0).x(0).op(EP_MULTIPLY)
      .c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_MULTIPLY).op(EP_PLUS)
      .c(2).x(1).op(EP_MULTIPLY).x(1).op(EP_MULTIPLY).op(EP_PLUS)
      .c(4).op(EP_MINUS);
  l.lb = {-10, -10}, l.ub = {10, 10};
  ASSERT_EQ(reform(l), 1);
  ASSERT_EQ(conic_->ncones, 1);
  EXPECT_EQ(conic_->cone_type[0], 'R');
  EXPECT_EQ(cone(0).size(), 4u);
  ZQdeleteModel(&conic_);
  int status = -1;
  ASSERT_EQ(ZQconicSolve(model_, &status), 0);
  ASSERT_NE(status, 0);
  EXPECT_NEAR(model_->sol->x[0], 2 * std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(model_->sol->x[1], -std::sqrt(2.0), 1e-5);
}

TEST_F(ConicQuadraticTest, WrongSignSquareMakesAQuadraticCone) {
  // x^2 - z^2 <= 0 is z >= |x| when z >= 0; with z free it is not a cone.
  for (double zlb : {0.0, -1e30}) {
    SCOPED_TRACE(zlb);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 2;
    l.objective().x(1);
    l.constraint('L').x(0).x(0).op(EP_MULTIPLY).x(1).x(1).op(EP_MULTIPLY).op(EP_MINUS);
    l.lb = {-10, zlb}, l.ub = {10, 10};
    const int flag = reform(l);
    if (zlb < 0) {
      EXPECT_EQ(flag, 0);
      EXPECT_EQ(conic_, nullptr);
      continue;
    }
    ASSERT_EQ(flag, 1);
    ASSERT_EQ(conic_->ncones, 1);
    EXPECT_EQ(conic_->cone_type[0], 'Q');
    EXPECT_EQ(cone(0), (std::vector<int>{1, 0}));
  }
}

TEST_F(ConicQuadraticTest, WrongSignProductMakesARotatedCone) {
  // 2w^2 - x*y <= 0 with x, y >= 0: x*y >= 2 w^2 as 2 u y >= w'^2, u = x/2, w' = sqrt(2) w.
  Lists l;
  l.nvars = 3;
  l.objective().x(1).x(2).op(EP_PLUS);
  l.constraint('L').c(2).x(0).x(0).op(EP_MULTIPLY).op(EP_MULTIPLY).x(1).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.lb = {-5, 0, 0}, l.ub = {5, 10, 10};
  ASSERT_EQ(reform(l), 1);
  ASSERT_EQ(conic_->ncones, 1);
  EXPECT_EQ(conic_->cone_type[0], 'R');
  const std::vector<int> m = cone(0);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1], 2);  // y itself
  EXPECT_GE(m[0], 3);  // u, a new column
  EXPECT_GE(m[2], 3);  // w'
}

TEST_F(ConicQuadraticTest, ConeByItselfWithARightHandSideIsRefused) {
  // x^2 - z^2 <= 1 is no longer z >= |x|.
  Lists l;
  l.nvars = 2;
  l.objective().x(1);
  l.constraint('L').x(0).x(0).op(EP_MULTIPLY).x(1).x(1).op(EP_MULTIPLY).op(EP_MINUS).c(1).op(EP_MINUS);
  l.lb = {-10, 0}, l.ub = {10, 10};
  EXPECT_EQ(reform(l), 0);
  EXPECT_EQ(conic_, nullptr);
}

}  // namespace
