// Tangent, secant and envelope rows of functions given as code: the point
// search, the integer unit secants, the planes of x*y, the refusals that
// write no row, and, for every construction, that no point of the graph
// over the box is cut off and that the start point is left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "global/envelope/envelope.h"
#include "instruct/instruct.h"
#include "instruct/lists_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;

// A model whose constraint row 0 is the function f over x0 (and x2 for two
// arguments); x1 is the y the rows bound.
class EnvelopeTest : public ListsTest {
 protected:
  void load(const std::function<void(Lists &)> &f, std::vector<double> lb = {-10, -1e6, -10},
            std::vector<double> ub = {10, 1e6, 10}, std::string types = "") {
    if (con_) {  // a second function: a fresh model
      ZQdeleteModel(&model_);
      int rc = 0;
      model_ = ZQcreateModel(env_, &rc);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
    }
    Lists l;
    l.nvars = 3;
    l.lb = lb, l.ub = ub, l.vartypes = types;
    l.start = {0.3, 0, 0.7};
    l.objective().x(0).x(2).op(EP_MULTIPLY);
    l.constraint('E');
    f(l);
    ASSERT_EQ(l.load(model_), 0);
    con_ = &model_->instr->con;
    start_ = con_->start[0], end_ = con_->end[0], rows0_ = con_->nrows;
    saved_ = model_->instr->vars.start;
  }
  int added() const { return con_->nrows - rows0_; }
  // Value of added row k at a point.
  double row_value(int k, double x0, double y, double x2) {
    const double x[3] = {x0, y, x2};
    double v = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, rows0_ + k, 0, 0, 0, x, nullptr, nullptr, &v,
                                nullptr, nullptr, nullptr),
              0);
    return v;
  }
  double f(double x0, double x2 = 0) {
    const double x[3] = {x0, 0, x2};
    double v = 0;
    EXPECT_EQ(ZQexecuteInstruct(model_, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              0);
    return v;
  }
  // Every added row holds at (x, f(x)) for x sampled over [lo, hi]
  // (integer points only when `integers`).
  void expect_valid(double lo, double hi, bool integers = false) {
    for (int s = 0; s <= 200; ++s) {
      double x = lo + (hi - lo) * s / 200.0;
      if (integers) x = std::round(x);
      const double y = f(x);
      for (int k = 0; k < added(); ++k) {
        const double v = row_value(k, x, y, 0);
        const char t = con_->type[static_cast<size_t>(rows0_ + k)];
        const double tol = 1e-7 * (1 + std::fabs(y));
        if (t == 'G') {
          EXPECT_GE(v, -tol) << "row " << k << " at " << x;
        } else if (t == 'L') {
          EXPECT_LE(v, tol) << "row " << k << " at " << x;
        } else {
          EXPECT_NEAR(v, 0, tol) << "row " << k << " at " << x;
        }
      }
    }
  }
  void expect_start_restored() { EXPECT_EQ(model_->instr->vars.start, saved_); }
  Equation *con_ = nullptr;
  int start_ = 0, end_ = 0, rows0_ = 0;
  std::vector<double> saved_;
};

void square(Lists &l) { l.x(0).x(0).op(EP_MULTIPLY); }
void cube(Lists &l) { l.x(0).x(0).op(EP_MULTIPLY).x(0).op(EP_MULTIPLY); }

TEST_F(EnvelopeTest, PointOfGivenSlopeIsFoundAtOnce) {
  load(square);
  double p = 0, v = 0, s = 0;
  ASSERT_EQ(FindTangPt(model_, 1, 0, start_, end_, &p, 1, 2, 3, &v, &s), 0);
  EXPECT_DOUBLE_EQ(p, 1.5);
  EXPECT_DOUBLE_EQ(v, 2.25);
  EXPECT_DOUBLE_EQ(s, 3);
  expect_start_restored();
}

TEST_F(EnvelopeTest, SingleRowsAndTheirLimits) {
  load(square);
  Instruction &st = *model_->instr;
  EXPECT_EQ(BuildTangentCons(st.con, st.nums, 1, 0, 'G', 1e-10, 1, 1, 0), 0);     // flat
  EXPECT_EQ(BuildTangentCons(st.con, st.nums, 1, 0, 'G', 1e-10, 1, 1, 1e23), 0);  // steep
  EXPECT_EQ(BuildSecantCons(st.con, st.nums, 1, 0, 'L', 0.5, 1e-10, 1, 1, 1.5, 2.25), 0);
  EXPECT_EQ(added(), 0);
  ASSERT_EQ(BuildTangentCons(st.con, st.nums, 1, 0, 'G', 1e-10, 1, 1, 2), 0);
  ASSERT_EQ(BuildSecantCons(st.con, st.nums, 1, 0, 'L', 1e-6, 1e-10, -1, 1, 2, 4), 0);
  ASSERT_EQ(added(), 2);
  EXPECT_NEAR(row_value(0, 3, 9, 0), 9 - 1 - 2 * (3 - 1), 1e-12);
  expect_valid(-1, 2);
}

// A family of tangents in mode 1: the grid point drawn 5% toward hi
// (0.475 lo + 0.525 hi) and the refined point both carry a tangent, on the
// instruction list and in the linear data.
TEST_F(EnvelopeTest, TangentFamilyOnTheGridAndItsRefinement) {
  load(square, {0, -1e6, -10}, {2, 1e6, 10});
  int ncons = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &ncons);
  ASSERT_EQ(BuildTangentBnds(model_, model_, 1, 1, 0, start_, 0, 100, 2, end_, 'G', 1, 1), 0);
  ASSERT_EQ(added(), 2);
  int now = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &now);
  EXPECT_EQ(now, ncons + 2);
  // Each tangent touches the curve (less the float tolerance) at its point.
  for (double p : {0.95, 1.05}) {
    bool touches = false;
    for (int k = 0; k < added(); ++k) touches = touches || std::fabs(row_value(k, p, p * p, 0) - 1e-10) < 1e-9;
    EXPECT_TRUE(touches) << p;
  }
  expect_valid(0, 2);
  expect_start_restored();
}

// Bow cuts of x^2 and the convex-concave envelope of x^3 never cut off the
// graph; the start value is back after each.
TEST_F(EnvelopeTest, BowCutsAndEnvelopesHoldOverTheBox) {
  load(square, {-1, -1e6, -10}, {2, 1e6, 10});
  ASSERT_EQ(BuildBowCuts(model_, 1, 1, 0, start_, end_, 1e-6, -1, 2, 1, 1, 2), 0);
  EXPECT_GE(added(), 4);
  expect_valid(-1, 2);
  expect_start_restored();
}

TEST_F(EnvelopeTest, ConvexConcaveEnvelopeHoldsOverTheBox) {
  load(cube, {-1, -1e6, -10}, {2, 1e6, 10});
  // x^3 is concave below 0 and convex above: shape 1.
  ASSERT_EQ(BuildConvexcaveEnvlp(model_, 1, 1, 0, 0, start_, -1, 2, 0, end_, 1, 0), 0);
  EXPECT_GE(added(), 2);
  expect_valid(-1, 2);
  expect_start_restored();
  double w = 0, e = 0, fe = 0, m = 0;
  ASSERT_EQ(FindBndTang(model_, 1, 0, start_, end_, 1, 5, -1, 2, 1, &w, &e, &fe, &m), 0);
  EXPECT_EQ(w, -1);  // inflection outside: the chord
  EXPECT_DOUBLE_EQ(m, (8 - (-1)) / 3.0);
}

TEST_F(EnvelopeTest, IntegerUnitSecantsAroundTheCurrentPoint) {
  load(cube, {0, -1e6, -10}, {10, 1e6, 10}, "ICC");
  model_->instr->vars.start[0] = 5;
  ASSERT_EQ(BuildIntLnrPwsCuts(model_, 1, 1, 0, start_, end_, 1e-6, 0, 10, 0, 1, 0), 0);
  ASSERT_EQ(added(), 4);
  // Each unit secant meets the graph at its two integer points.
  const double ends[4][2] = {{0, 1}, {9, 10}, {4, 5}, {5, 6}};
  for (int k = 0; k < 4; ++k)
    for (double x : ends[k]) EXPECT_NEAR(row_value(k, x, f(x), 0), 0, 1e-9) << k << " " << x;
  expect_valid(0, 10, true);
  // A continuous argument inside one unit gets the ordinary secant only.
  load(square, {2.3, -1e6, -10}, {2.8, 1e6, 10});
  ASSERT_EQ(BuildIntLnrPwsCuts(model_, 1, 1, 0, start_, end_, 1e-6, 2.3, 2.8, 0, 1, 0), 0);
  ASSERT_EQ(added(), 1);
  expect_valid(2.3, 2.8);
}

TEST_F(EnvelopeTest, OutsidePointTangents) {
  load(square, {0, -1e6, -10}, {1, 1e6, 10});
  int side = 5;
  double tp = 0, m = 0;
  ASSERT_EQ(FindPt2Tang(model_, 1, 0, start_, end_, &side, 0.5, 0, 0, 1, &tp, &m), 0);
  EXPECT_EQ(side, 0);  // the point lies inside
  // Every tangent of [0, 1] passes above (2, -100): no line is written.
  ASSERT_EQ(BuildPt2TangCuts(model_, 1, 1, 0, start_, end_, 0, 1, 2, -100), 0);
  EXPECT_EQ(added(), 0);
  // From (2, 10) the line and the bow cuts bound the curve from below.
  ASSERT_EQ(BuildPt2TangCuts(model_, 1, 1, 0, start_, end_, 0, 1, 2, 10), 0);
  EXPECT_GE(added(), 2);
  expect_valid(0, 1);
  expect_start_restored();
}

// The cut builders write each row twice: onto the instruction list and
// into the model's linear data, with the same right-hand side.
TEST_F(EnvelopeTest, CutsGoToTheListAndTheLinearData) {
  load(square, {0, -1e6, -10}, {10, 1e6, 10}, "ICC");
  int ncons = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &ncons);
  double point[3] = {3, 0, 0};
  ASSERT_EQ(AddTangCuts(model_, model_, 1, start_, end_, point, 0, 10, 1, 0, 1), 0);
  ASSERT_EQ(added(), 1);
  int now = 0;
  ZQgetInfo(model_, ZQ_IINFO_NUM_CONS, &now);
  EXPECT_EQ(now, ncons + 1);
  EXPECT_DOUBLE_EQ(con_->constant[static_cast<size_t>(con_->nrows) - 1], 9 - 6 * 3);
  point[0] = 11;  // outside [lo, hi]: no cut
  ASSERT_EQ(AddTangCuts(model_, model_, 1, start_, end_, point, 0, 10, 1, 0, 1), 0);
  EXPECT_EQ(added(), 1);
  point[0] = 1;  // the unit cuts need room on both sides of the point
  ASSERT_EQ(AddIntPwsCuts(model_, model_, 1, start_, end_, point, 0, 10, 1, 0, 1), 0);
  EXPECT_EQ(added(), 1);
  point[0] = 5;
  ASSERT_EQ(AddIntPwsCuts(model_, model_, 1, start_, end_, point, 0, 10, 1, 0, 1), 0);
  EXPECT_EQ(added(), 3);
  EXPECT_EQ(point[0], 5);
  expect_valid(0, 10, true);
}

TEST_F(EnvelopeTest, ProductPlanes) {
  load([](Lists &l) { l.x(0).x(2).op(EP_MULTIPLY); }, {0, -1e6, 0}, {1, 1e6, 1});
  const int vars[2] = {0, 2};
  const double lo[2] = {0, 0}, up[2] = {1, 1};
  ASSERT_EQ(BuildMultiDimSecantCons(model_, 1, start_, end_, 1, 2, vars, lo, up, 1), 0);
  ASSERT_EQ(added(), 1);
  // y - (0 x0 + 1 x2 + 0) <= 0, which x0 x2 meets on the box
  EXPECT_EQ(con_->type[static_cast<size_t>(rows0_)], 'L');
  EXPECT_NEAR(row_value(0, 0.3, 0.5, 0.5), 0, 1e-12);
  EXPECT_NEAR(row_value(0, 0.9, 0.5, 0.2), 0.3, 1e-12);
  Instruction &st = *model_->instr;
  ASSERT_EQ(Build2DCornerEnvlp(st.con, st.nums, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 2, 1), 0);
  ASSERT_EQ(Build2DCornerEnvlp(st.con, st.nums, 0, 1, 0, 1, 0, 0, 0, 1, 1, 0, 2, 0), 0);
  ASSERT_EQ(added(), 5);
  // z >= x + y - 1, z >= 0, z <= x, z <= y at z = 0, (x, y) = (0.25, 0.5)
  const double expect[4] = {0 - (0.25 + 0.5 - 1), 0, -0.25, -0.5};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(row_value(1 + k, 0.25, 0, 0.5), expect[k], 1e-12) << k;
  // The McCormick planes hold on the graph of x*y.
  for (double a = 0; a <= 1; a += 0.125)
    for (double b = 0; b <= 1; b += 0.125)
      for (int k = 0; k < 5; ++k) {
        const double v = row_value(k, a, a * b, b);
        if (con_->type[static_cast<size_t>(rows0_ + k)] == 'G') EXPECT_GE(v, -1e-12);
        else EXPECT_LE(v, 1e-12);
      }
  expect_start_restored();
}

TEST_F(EnvelopeTest, PlanesThatCannotBeBuiltAreLeftOut) {
  load([](Lists &l) { l.x(0).x(2).op(EP_MULTIPLY); }, {0, -1e6, 0}, {1, 1e6, 1});
  const int vars[2] = {0, 2};
  const double lo[2] = {0, 0.5}, up[2] = {1, 0.5};
  // x2 fixed: two corners coincide and the system is singular.
  EXPECT_EQ(BuildMultiDimSecantCons(model_, 1, start_, end_, 1, 2, vars, lo, up, 1), 0);
  EXPECT_EQ(added(), 0);
  // A tangent point outside the box.
  double p[3] = {2, 0, 0.5};
  EXPECT_EQ(BuildMultiDimTangentCuts(model_, 1, start_, end_, p, 1, 2, vars, lo, up, 1), 0);
  EXPECT_EQ(added(), 0);
  // Inside, the fixed variable gets coefficient 0: the plane y >= 0.5 x0.
  p[0] = 0.4;
  ASSERT_EQ(BuildMultiDimTangentCuts(model_, 1, start_, end_, p, 1, 2, vars, lo, up, 1), 0);
  ASSERT_EQ(added(), 1);
  EXPECT_NEAR(row_value(0, 1, 0.5, 0.9), 0, 1e-12);
  // Corner values of 1e16 suppress the secant plane.
  load([](Lists &l) { l.x(0).c(1e16).op(EP_MULTIPLY).x(2).op(EP_PLUS); });
  const double lo2[2] = {0, 0}, up2[2] = {1, 1};
  EXPECT_EQ(BuildMultiDimSecantCons(model_, 1, start_, end_, 1, 2, vars, lo2, up2, 1), 0);
  EXPECT_EQ(added(), 0);
}

TEST_F(EnvelopeTest, MultiDimensionalEnvelopeOfAConvexFunction) {
  // x0^2 + x2^2 on [-1, 2] x [0, 1]
  load([](Lists &l) { l.x(0).x(0).op(EP_MULTIPLY).x(2).x(2).op(EP_MULTIPLY).op(EP_PLUS); },
       {-1, -1e6, 0}, {2, 1e6, 1});
  const int vars[2] = {0, 2};
  const double lo[2] = {-1, 0}, up[2] = {2, 1};
  const double point[3] = {0.5, 0, 0.25};
  ASSERT_EQ(BuildMultiDimEnvelope(model_, 1, start_, end_, point, 1, 2, vars, lo, up, 1), 0);
  ASSERT_EQ(added(), 5);
  for (double a = -1; a <= 2; a += 0.25)
    for (double b = 0; b <= 1; b += 0.25)
      for (int k = 0; k < added(); ++k) {
        const double v = row_value(k, a, a * a + b * b, b);
        if (con_->type[static_cast<size_t>(rows0_ + k)] == 'G') EXPECT_GE(v, -1e-9) << k;
        else EXPECT_LE(v, 1e-9) << k;
      }
  expect_start_restored();
}

}  // namespace
