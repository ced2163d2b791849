// The linearized child of a model and the bounds of a defined variable by
// optimization over its defining row. The child: an empty propagated box
// gives status 3 and no child; a nonlinear model's child is its
// linearization and solves to the model's optimum; a model without
// nonlinear entries is copied from its data (its sets stay set data); a
// nonlinear model's set becomes rows. The bounds: every bound computed is
// checked against sampled points of the defining row over the box (none may
// be cut off), and exact ones against the known range.
#include <cmath>
#include <random>
#include <vector>

#include "global/linearize/linearize.h"
#include "instruct/lists_fixture.h"
#include "model/model.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

class LinearizedChildTest : public ListsTest {
 protected:
  void TearDown() override {
    if (child_) ZQdeleteModel(&child_);
    ListsTest::TearDown();
  }
  ZQmodel *child_ = nullptr;
};

TEST_F(LinearizedChildTest, EmptyPropagatedBoxGivesStatusThreeAndNoChild) {
  // ABS(x) + y, x + y >= 10 over [0, 3]^2.
  Lists l;
  l.nvars = 2;
  l.objective().x(0).op(EP_ABS).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_PLUS).c(10).op(EP_MINUS);
  l.lb = {0, 0}, l.ub = {3, 3};
  ASSERT_EQ(l.load(model_), 0);
  int status = 0;
  child_ = reinterpret_cast<ZQmodel *>(0x1);
  ZQmodel *c = child_;
  child_ = nullptr;
  ASSERT_EQ(setup_linearized_model(&c, model_, 3, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_INFEASIBLE);
  EXPECT_EQ(c, nullptr);
}

TEST_F(LinearizedChildTest, NonlinearModelsChildIsItsMilpLinearization) {
  // max ABS(x) - 0.5x on [-4, 2]: 6 at x = -4.
  Lists l;
  l.objective(ZQ_MAX).x(0).op(EP_ABS).c(0.5).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).c(2).op(EP_MINUS);
  l.lb = {-4}, l.ub = {2};
  ASSERT_EQ(l.load(model_), 0);
  int status = 0;
  ASSERT_EQ(setup_linearized_model(&child_, model_, 3, &status), 0);
  ASSERT_NE(child_, nullptr);
  EXPECT_EQ(child_->nnlp_nnz + child_->nnlp_obj_nnz, 0);
  EXPECT_GT(child_->nvars, model_->nvars);
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(child_, &st), 0);
  EXPECT_EQ(st, ZQ_STATUS_OPTIMAL);
  EXPECT_NEAR(child_->mipsol->mip_obj, 6.0, 1e-6);
  EXPECT_NEAR(child_->mipsol->mip_x[0], -4.0, 1e-6);
}

TEST_F(LinearizedChildTest, LinearModelIsCopiedFromItsDataWithItsSets) {
  // min -x*y - y as quadratic data, x binary: the product is linearized by
  // the quadratic loader; the SOS1 set over (x, y) stays set data.
  const double c[] = {0, -1}, rhs[] = {2.5}, a[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 2};
  const int beg[] = {0, 1, 2}, len[] = {1, 1}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0, c, rhs, "L", 2, beg, len, a, rows, lb, ub), 0);
  ASSERT_EQ(ZQloadVarType(model_, "BC"), 0);
  const int qr[] = {-1}, q1[] = {0}, q2[] = {1};
  const double qv[] = {-1};
  ASSERT_EQ(ZQloadQCData(model_, 1, qr, q1, q2, qv), 0);
  const char types[] = {1};
  const int card[] = {0}, sbeg[] = {0, 2}, scols[] = {0, 1};
  ASSERT_EQ(ZQloadSETSData(model_, 1, types, card, sbeg, scols), 0);
  int status = 0;
  ASSERT_EQ(setup_linearized_model(&child_, model_, 3, &status), 0);
  ASSERT_NE(child_, nullptr);
  EXPECT_EQ(child_->nqc_nnz, 0);
  EXPECT_GT(child_->nvars, 2);
  EXPECT_EQ(child_->nsets, 1);
}

TEST_F(LinearizedChildTest, NonlinearModelsSetBecomesRows) {
  Lists l;
  l.nvars = 2;
  l.objective(ZQ_MAX).x(0).op(EP_ABS).x(1).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4).op(EP_MINUS);
  l.lb = {-2, 0}, l.ub = {2, 3};
  ASSERT_EQ(l.load(model_), 0);
  const char types[] = {1};
  const int card[] = {0}, sbeg[] = {0, 2}, scols[] = {0, 1};
  ASSERT_EQ(ZQloadSETSData(model_, 1, types, card, sbeg, scols), 0);
  int status = 0;
  ASSERT_EQ(setup_linearized_model(&child_, model_, 3, &status), 0);
  ASSERT_NE(child_, nullptr);
  EXPECT_EQ(child_->nsets, 0);
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(child_, &st), 0);
  // SOS1: only one of x, y non-zero: max(|x|) = 2 or y = 3; 3 wins.
  EXPECT_NEAR(child_->mipsol->mip_obj, 3.0, 1e-6);
}

// ---- bounds by optimization -------------------------------------------------

// Variables x in [0, 4], y in [-5, 5] and w (index 2) defined by the row
// f(x, y) - w = 0.
class OptVarBoundTest : public ListsTest {
 protected:
  using Fn = double (*)(double, double);
  void load(void (*expr)(Lists &), Fn f) {
    Lists l;
    l.nvars = 3;
    l.objective().x(2);
    l.constraint('E');
    expr(l);
    l.x(2).op(EP_MINUS);
    // A nonlinear row of its own keeps the model's code (a linear model is
    // served by its matrix alone).
    l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(100).op(EP_MINUS);
    l.lb = {0, -5, -1e4}, l.ub = {4, 5, 1e4};
    ASSERT_EQ(l.load(model_), 0);
    f_ = f;
  }
  // Every sampled value of the row's expression lies in [lo, hi].
  void expect_valid(double lo, double hi) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(0, 4), uy(-5, 5);
    for (int k = 0; k < 4000; ++k) {
      const double x = k < 4 ? (k & 1 ? 4 : 0) : ux(rng), y = k < 4 ? (k & 2 ? 5 : -5) : uy(rng);
      const double w = f_(x, y);
      ASSERT_GE(w, lo - 1e-7) << "cut off at x=" << x << " y=" << y;
      ASSERT_LE(w, hi + 1e-7) << "cut off at x=" << x << " y=" << y;
    }
  }
  Fn f_ = nullptr;
};

TEST_F(OptVarBoundTest, BoundsNeverCutOffAFeasiblePointAndExactRowsGiveTheRange) {
  struct Case {
    const char *name;
    void (*expr)(Lists &);
    Fn f;
    double lo, hi;  // the exact range of f over the box
  };
  const Case cases[] = {
      {"2x + y (linear child)", [](Lists &l) { l.c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_PLUS); },
       [](double x, double y) { return 2 * x + y; }, -5, 13},
      {"ABS(y) - x (linearizable child)", [](Lists &l) { l.x(1).op(EP_ABS).x(0).op(EP_MINUS); },
       [](double x, double y) { return std::fabs(y) - x; }, -4, 5},
      // Only the general box search solves this child.
      {"x*y (general child)", [](Lists &l) { l.x(0).x(1).op(EP_MULTIPLY); },
       [](double x, double y) { return x * y; }, -20, 20},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    load(k.expr, k.f);
    double lo = -1e4, hi = 1e4;
    const int code_len = model_->instr->con.code_len;
    const int rc = CalcOptVarBnd(model_, 2, &lo, &hi);
    EXPECT_EQ(model_->instr->con.code_len, code_len);
    ASSERT_EQ(rc, 0);
    expect_valid(lo, hi);
    EXPECT_NEAR(lo, k.lo, 1e-6);
    EXPECT_NEAR(hi, k.hi, 1e-6);
  }
}

TEST_F(OptVarBoundTest, OneFiniteEndSolvesOnlyThatSide) {
  load([](Lists &l) { l.c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_PLUS); },
       [](double x, double y) { return 2 * x + y; });
  double lo = -1e4, hi = 1e30;
  ASSERT_EQ(CalcOptVarBnd(model_, 2, &lo, &hi), 0);
  EXPECT_NEAR(lo, -5, 1e-6);
  EXPECT_EQ(hi, 1e30);
  // A lower end of 0 is a bound of its own: the solve keeps the larger one.
  lo = 0, hi = 1e30;
  ASSERT_EQ(CalcOptVarBnd(model_, 2, &lo, &hi), 0);
  EXPECT_EQ(lo, 0);
  expect_valid(-5, 13);
}

TEST_F(OptVarBoundTest, IntervalRangeOfAPowerOfADefinedVariableUsesTheProvenBounds) {
  // A row w^1 with the power written as the relaxation writes it: in mode -3
  // the interval range [-1e4, 1e4] of w becomes the proven [-5, 13].
  Lists l;
  l.nvars = 3;
  l.objective().x(2);
  l.constraint('E').c(2).x(0).op(EP_MULTIPLY).x(1).op(EP_PLUS).x(2).op(EP_MINUS);
  l.constraint('L').words({EP_PUSH_VAR, 2, EP_PUSH_NUM, -6, EP_POWER}).c(1e5).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(100).op(EP_MINUS);
  l.lb = {0, -5, -1e4}, l.ub = {4, 5, 1e4};
  ASSERT_EQ(l.load(model_), 0);
  Equation &con = model_->instr->con;
  con.gop_a = 0, con.gop_b = 2;
  const int row = 1, b = con.start[row];
  ASSERT_EQ(con.code[b + 3], -6);
  const std::vector<double> x = {1, 0, 2};
  const double *lb = model_->instr->vars.lb.data(), *ub = model_->instr->vars.ub.data();
  double v = 0, lo3 = 0, hi3 = 0, lo = 0, hi = 0;
  // The range of the power alone (code words b .. b + 5).
  ASSERT_EQ(ZQexecuteInstruct(model_, 3, 1, -1, -1, b, b + 5, x.data(), lb, ub, &v, nullptr,
                              &lo3, &hi3),
            0);
  EXPECT_NEAR(lo3, -1e4, 1e-6);  // the box's own range, outward rounded
  EXPECT_NEAR(hi3, 1e4, 1e-6);
  ASSERT_EQ(ZQexecuteInstruct(model_, -3, 1, -1, -1, b, b + 5, x.data(), lb, ub, &v, nullptr,
                              &lo, &hi),
            0);
  EXPECT_NEAR(lo, -5, 1e-6);
  EXPECT_NEAR(hi, 13, 1e-6);
  // The relaxation switch is back as it was.
  int relax = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, &relax);
  EXPECT_EQ(relax, 0);
}

}  // namespace
