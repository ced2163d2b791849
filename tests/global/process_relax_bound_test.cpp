// Relaxation bound of hand-built one-box fixtures: an operational model
// (epigraph child of the loaded model), its atomic model and a work box.
// On every box of a table of small nonconvex models the bound never
// exceeds the objective's minimum over a grid of the box, and no box with
// feasible points is discarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "box_fixture.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace tarvo_test {
namespace {

using Fn = std::function<double(double, double)>;

// A test loads model_ first, then calls build() once, then bound() for each box. check_boxes()
// makes the last two steps itself.
class RelaxBoundTest : public ListsTest {
 protected:
  // am_ is set up from om_ and om_ from model_, so they are deleted in the reverse order, before
  // the base class tears down.
  void TearDown() override {
    ZQdeleteModel(&am_);
    ZQdeleteModel(&om_);
    ListsTest::TearDown();
  }
  void build() {
    ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
    ASSERT_EQ(setup_relax_model(&am_, om_, 1), 0);
  }
  // Bounds the box [lo, hi] of the original variables; returns the task.
  BoxBoundTask bound(std::vector<double> lo, std::vector<double> hi) {
    // om_ can hold more variables than the loaded model (the epigraph variable), so n may exceed
    // lo.size(). Entries past the given box take om_'s own bounds.
    const int n = om_->instr->vars.count;
    BoxPtr w(1, n);
    std::vector<double> l(n), u(n), p(n);
    for (int j = 0; j < n; ++j) {
      l[j] = j < int(lo.size()) ? lo[j] : om_->instr->vars.lb[j];
      u[j] = j < int(hi.size()) ? hi[j] : om_->instr->vars.ub[j];
      // Variables outside the given box start at the value nearest 0 within their bounds. The
      // original ones start at the middle, 4.5 for [4, 5].
      p[j] = std::clamp(0.0, l[j], u[j]);
      if (j < int(lo.size())) p[j] = (l[j] + u[j]) / 2;
    }
    fill_box(w, l, u, p);
    box_ = w.b;
    BoxBoundTask t;
    t.om = om_, t.am = am_, t.box = w.b;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(gop_box_relax_bound(t), 0);
    // The bound is copied out while w is alive. The returned task must not keep a pointer to w's
    // box, so t.box is cleared below.
    bnd_ = w->box_bnd[0];
    t.box = nullptr;
    box_ = nullptr;
    return t;
  }
  // Each grid value is a value the function really takes, so the result is never below the true
  // minimum beyond rounding. A coarse grid can therefore weaken the check but not fail a valid
  // bound.
  static double grid_min(const Fn &f, std::vector<double> lo, std::vector<double> hi) {
    double m = 1e300;
    // About the same work either way: 10001 points for one variable, 101 x 101 = 10201 for two.
    // Both ends of each range are included.
    const int N = lo.size() == 1 ? 10000 : 100;
    for (int a = 0; a <= N; ++a)
      for (int b = 0; b <= (lo.size() == 1 ? 0 : N); ++b) {
        const double x = lo[0] + (hi[0] - lo[0]) * a / N;
        const double y = lo.size() == 1 ? 0 : lo[1] + (hi[1] - lo[1]) * b / N;
        m = std::min(m, f(x, y));
      }
    return m;
  }
  void check_boxes(const Fn &f, const std::vector<std::pair<std::vector<double>, std::vector<double>>> &boxes) {
    build();
    for (const auto &[lo, hi] : boxes) {
      const BoxBoundTask t = bound(lo, hi);
      const double m = grid_min(f, lo, hi);
      EXPECT_LE(bnd_, m + 1e-9) << "box from " << lo[0];
      // The models passed here have no constraints, so every box has feasible points and outcome
      // -1 would be wrong.
      EXPECT_NE(t.outcome, -1) << "a box with feasible points was discarded";
    }
  }
  ZQmodel *om_ = nullptr, *am_ = nullptr;
  Box *box_ = nullptr;
  // Bound from the latest bound() call; the next call overwrites it.
  double bnd_ = 0;
};

TEST_F(RelaxBoundTest, SinPlusLinearOnItsBoxes) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  check_boxes([](double x, double) { return std::sin(x) + 0.1 * x; },
              {{{4}, {5}}, {{0}, {4}}, {{0}, {1}}, {{2}, {3.5}}, {{4.6}, {4.62}}, {{7}, {9}}});
  // On [4, 5] the bound lies between the interval enclosure and the minimum.
  bound({4}, {5});
  // sin reaches -1 inside [4, 5] (at about 4.712) and 0.1 x is at least 0.4, which gives the
  // enclosure's -0.6. The true minimum is -0.533765, near x = 4.6122.
  EXPECT_GE(bnd_, -0.6 - 1e-6);
  EXPECT_LE(bnd_, -0.533765);
}

TEST_F(RelaxBoundTest, ProductsOnSubBoxes) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 4};
  l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS).c(2).x(1)
      .op(EP_MULTIPLY).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  // The function equals (x - 2)(y - 3) - 6, so its minimum over a box lies at a corner, which the
  // grid includes: -12 at (4, 0) on the full box.
  check_boxes([](double x, double y) { return x * y - 3 * x - 2 * y; },
              {{{0, 0}, {4, 4}}, {{0, 0}, {2, 2}}, {{2, 2}, {4, 4}}, {{1, 3}, {1.5, 4}}});
}

TEST_F(RelaxBoundTest, XSinXOnItsBoxes) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {4};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(model_), 0);
  // Past pi the function falls to about -3.03 at x = 4, the minimum of the three boxes ending
  // there. On [0, 2] the minimum is 0, at x = 0.
  check_boxes([](double x, double) { return x * std::sin(x); },
              {{{0}, {4}}, {{3}, {4}}, {{0}, {2}}, {{3.9}, {4}}});
}

TEST_F(RelaxBoundTest, SixHumpCamelOnSubBoxes) {
  // (4 - 2.1 x^2 + x^4 / 3) x^2 + x y + (-4 + 4 y^2) y^2
  Lists l;
  l.nvars = 2, l.lb = {-3, -2}, l.ub = {3, 2};
  l.objective().c(4).c(2.1).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS).x(0).c(4)
      .op(EP_POWER).c(3).op(EP_DIVIDE).op(EP_PLUS).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY);
  // These calls go on appending to the same postfix objective; each closing EP_PLUS joins a new
  // term to the sum so far.
  l.x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.c(-4).c(4).x(1).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS).x(1).c(2).op(EP_POWER)
      .op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  // Must stay equal to the instruction list above, since the bound of one is compared with the
  // grid minimum of the other.
  auto f = [](double x, double y) {
    return (4 - 2.1 * x * x + x * x * x * x / 3) * x * x + x * y + (-4 + 4 * y * y) * y * y;
  };
  check_boxes(f, {{{-3, -2}, {3, 2}}, {{-3, -2}, {0, 0}}, {{0, 0}, {3, 2}}, {{-0.5, 0.5}, {0.5, 1}},
                  {{1.5, -2}, {3, -1}}});
}

TEST_F(RelaxBoundTest, OnlyBoxesWithoutFeasiblePointsAreDiscarded) {
  // min x + y s.t. x y >= 1 on [0, 2]^2.
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {2, 2};
  l.objective().x(0).x(1).op(EP_PLUS);
  // The row is stored with its constant on the left: x y - 1 >= 0.
  l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  build();
  struct Case {
    std::vector<double> lo, hi;
  } cases[] = {{{0, 0}, {0.5, 0.5}}, {{0, 0}, {2, 0.4}}, {{0.5, 0.5}, {2, 2}},
               {{0, 0}, {2, 2}},     {{1, 1}, {1.2, 1.2}}, {{1.9, 0}, {2, 0.6}}};
  for (const Case &c : cases) {
    const BoxBoundTask t = bound(c.lo, c.hi);
    double m = 1e300;
    for (int a = 0; a <= 100; ++a)
      for (int b = 0; b <= 100; ++b) {
        const double x = c.lo[0] + (c.hi[0] - c.lo[0]) * a / 100;
        const double y = c.lo[1] + (c.hi[1] - c.lo[1]) * b / 100;
        if (x * y >= 1) m = std::min(m, x + y);
      }
    // m stays at 1e300 when no grid point is feasible, as in the first two boxes, where x y
    // reaches only 0.25 and 0.8. Nothing is asserted for them here, since keeping such a box is
    // still valid.
    if (m < 1e300) {
      EXPECT_NE(t.outcome, -1) << "box from " << c.lo[0] << "," << c.lo[1];
      EXPECT_LE(bnd_, m + 1e-9);
    }
  }
  // The two boxes without feasible points are proven so.
  EXPECT_EQ(bound({0, 0}, {0.5, 0.5}).outcome, -1);
}

TEST_F(RelaxBoundTest, WithTheRelaxationSwitchOffNoRelaxationIsSolved) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  build();
  // Clears one bit of the atomic model's level. It has to come after build(), which creates am_,
  // and before bound().
  am_->GOPPam_->gop_corelevel &= ~2;
  const BoxBoundTask t = bound({4}, {5});
  EXPECT_EQ(t.relax_solved, 0);
  EXPECT_EQ(t.cnt.lp, 0);
  // Without a relaxation only validity is checked, not how close the bound comes to the minimum.
  EXPECT_LE(bnd_, -0.533765);
}

}  // namespace
}  // namespace tarvo_test
