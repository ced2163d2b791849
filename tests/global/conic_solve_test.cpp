// The conic route: rows rewritten into cones (checked on the conic model
// that the reformulation builds), models that are not conic, and a conic
// solve whose solution lands in the host.
#include <cmath>
#include <string>
#include <vector>

#include "global/conic/conic.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class ConicTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_QUADCHK, 0);
  }
  void TearDown() override {
    if (conic_) ZQdeleteModel(&conic_);
    ListsTest::TearDown();
  }
  void load(Lists &l, int obj_code, const std::vector<int> &row_codes) {
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(ZQsetConstraintProperty(model_, -1, obj_code), 0);
    for (size_t i = 0; i < row_codes.size(); ++i)
      ASSERT_EQ(ZQsetConstraintProperty(model_, int(i), row_codes[i]), 0);
  }
  int reform() {
    int flag = 0;
    EXPECT_EQ(ZQconicReform(&conic_, model_, &flag), 0);
    return flag;
  }
  std::string cone_types() const {
    return conic_ ? std::string(conic_->cone_type, conic_->cone_type + conic_->ncones) : "";
  }
  ZQmodel *conic_ = nullptr;
};

TEST_F(ConicTest, SquareRootObjectiveSolvesThroughARotatedCone) {
  // max sqrt(x) - x/4 over [0, 100]: x = 4, objective 1. The interior
  // solution is optimal (1); after a crossover it is basic optimal (2).
  for (auto [ipmsol, expected] : {std::pair{1, ZQ_STATUS_OPTIMAL}, {0, ZQ_STATUS_BASIC_OPTIMAL}}) {
    SCOPED_TRACE(ipmsol);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 1;
    l.objective(ZQ_MAX).x(0).op(EP_SQRT).x(0).c(4).op(EP_DIVIDE).op(EP_MINUS);
    l.constraint('L').x(0).c(100).op(EP_MINUS);
    l.lb = {0}, l.ub = {100};
    load(l, 4, {2});
    ASSERT_EQ(reform(), 1);
    EXPECT_EQ(cone_types(), "R");
    ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, ipmsol);
    int status = -1;
    ASSERT_EQ(ZQconicSolve(model_, &status), 0);
    EXPECT_EQ(status, expected);
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_NEAR(model_->sol->x[0], 4.0, 1e-5);
    EXPECT_NEAR(model_->sol->pobj, 1.0, 1e-6);
    EXPECT_EQ(model_->model_type_override, 12);
  }
}

TEST_F(ConicTest, PowersReciprocalsAndMergedPowerCones) {
  // min x^3 + 5/y + x^1 - x^0.5 * y^0.5 over x, y in [1, 4]
  Lists l;
  l.nvars = 2;
  l.objective()
      .x(0).c(3).op(EP_POWER)
      .c(5).x(1).op(EP_DIVIDE).op(EP_PLUS)
      .x(0).c(1).op(EP_POWER).op(EP_PLUS)
      .x(0).c(0.5).op(EP_POWER).x(1).c(0.5).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(6).op(EP_MINUS);
  l.lb = {1, 1}, l.ub = {4, 4};
  load(l, 3, {2});
  // The product of the two square-root powers needs -x^0.5 y^0.5 convex:
  // the row is accepted as declared, and the two 'P' cones merge into one.
  ASSERT_EQ(reform(), 1);
  EXPECT_EQ(cone_types(), "PRP");
  ASSERT_EQ(conic_->ncones, 3);
  EXPECT_NEAR(conic_->cone_alpha[0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(conic_->cone_alpha[2], 0.5, 1e-15);
}

TEST_F(ConicTest, ModelsThatAreNotConic) {
  struct Case {
    const char *name;
    int op;          // applied to x in the objective
    char row_type;   // the nonlinear row's type
    int obj_code, row_code, sense;
  };
  for (const Case &c : {Case{"sine", EP_SIN, 'L', 3, 3, ZQ_MIN},
                        Case{"nonlinear equality", EP_EXP, 'E', 3, 3, ZQ_MIN},
                        Case{"convex objective maximised", EP_EXP, 'L', 3, 3, ZQ_MAX},
                        Case{"concave row bounded above", EP_EXP, 'L', 3, 4, ZQ_MIN},
                        Case{"all linear codes", EP_EXP, 'L', 2, 2, ZQ_MIN}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 1;
    l.objective(c.sense).x(0).op(c.op);
    l.constraint(c.row_type).x(0).op(EP_EXP).c(3).op(EP_MINUS);
    l.lb = {-1}, l.ub = {1};
    load(l, c.obj_code, {c.row_code});
    EXPECT_EQ(reform(), 0);
    EXPECT_EQ(conic_, nullptr);
    int status = -1;
    ASSERT_EQ(ZQconicSolve(model_, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(model_->sol, nullptr);
  }
}

}  // namespace

namespace {

TEST_F(ConicTest, PowerBasesKeepTheirSign) {
  // min x^p with x <= -1 over [lo, hi]: the copy of the base must keep the
  // negative values, or the model is refused.
  struct Case {
    const char *name;
    double p, lo, hi;
    int conic;
    double x;  // the optimum when conic
  };
  for (const Case &c : {Case{"even power of a free base", 4, -2, 3, 1, -1},
                        Case{"even negative power of a negative base", -2, -3, -1, 1, -3},
                        Case{"odd power of a free base", 3, -2, 3, 0, 0},
                        Case{"fractional power of a free base", 1.5, -2, 3, 0, 0}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Lists l;
    l.nvars = 1;
    l.objective().x(0).c(c.p).op(EP_POWER);
    l.constraint('L').x(0).c(1).op(EP_PLUS);
    l.lb = {c.lo}, l.ub = {c.hi};
    load(l, 3, {2});
    ASSERT_EQ(reform(), c.conic);
    if (!c.conic) continue;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_SOLVER_IPMSOL, 1);
    int status = -1;
    ASSERT_EQ(ZQconicSolve(model_, &status), 0);
    EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
    ASSERT_NE(model_->sol, nullptr);
    EXPECT_NEAR(model_->sol->x[0], c.x, 1e-4);
    EXPECT_NEAR(model_->sol->pobj, std::pow(c.x, c.p), 1e-4);
  }
  // A divisor that may be negative is refused.
  TearDown();
  SetUp();
  Lists l;
  l.nvars = 1;
  l.objective().c(1).x(0).op(EP_DIVIDE);
  l.constraint('L').x(0).c(10).op(EP_MINUS);
  l.lb = {-1}, l.ub = {2};
  load(l, 3, {2});
  EXPECT_EQ(reform(), 0);
}

}  // namespace
