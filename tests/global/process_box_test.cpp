// The per-box work on hand-built one-box fixtures: min sin(x) + 0.1 x on
// [4, 5] finds its incumbent and a valid bound, the same box closes once its
// bound meets the incumbent, a box above the incumbent is discarded, the
// branching switch keeps a box, and the counters reach the task's block with
// the operational model's retry settings as on entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "box_fixture.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace tarvo_test {
namespace {

class BoxProcessTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    Lists l;
    l.nvars = 1, l.lb = {0}, l.ub = {10};
    l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
    ASSERT_EQ(setup_relax_model(&am_, om_, 1), 0);
    g_ = static_cast<ZQgopsol *>(std::calloc(1, sizeof(ZQgopsol)));
    g_->first_time = -1;
    g_->gop_obj = 1e30, g_->gop_bestbound = -1e30;  // no incumbent, no bound yet
    // The bounds of the whole search: a call leaves its box in the models.
    lb0_ = om_->instr->vars.lb, ub0_ = om_->instr->vars.ub;
  }
  void TearDown() override {
    std::free(g_->gop_x);
    std::free(g_);
    ZQdeleteModel(&am_);
    ZQdeleteModel(&om_);
    ListsTest::TearDown();
  }
  // Runs the box [lo, hi] of x (the epigraph variable free); returns the result.
  int run(double lo, double hi, double bnd = -1e30) {
    const int n = om_->instr->vars.count;
    box_ = std::make_unique<BoxPtr>(1, n);
    std::vector<double> l(n), u(n), p(n);
    for (int j = 0; j < n; ++j) l[j] = lb0_[j], u[j] = ub0_[j];
    l[0] = lo, u[0] = hi;
    for (int j = 0; j < n; ++j) p[j] = std::fmin(std::fmax(0.0, l[j]), u[j]);
    p[0] = (lo + hi) / 2;
    fill_box(*box_, l, u, p, bnd);
    call_ = BoxProcessCall{};
    call_.om = om_, call_.am = am_, call_.box = *box_, call_.g = g_, call_.decision = &dec_;
    return gop_bnb_box_process(call_);
  }
  ZQmodel *om_ = nullptr, *am_ = nullptr;
  std::vector<double> lb0_, ub0_;
  ZQgopsol *g_ = nullptr;
  std::unique_ptr<BoxPtr> box_;
  BoxProcessCall call_;
  BranchDecision dec_;
};

TEST_F(BoxProcessTest, FindsTheIncumbentThenClosesAndDiscards) {
  int pre0 = -5, auto0 = -5;
  ZQgetModelIntParameter(om_, ZQ_IPARAM_NLP_PRELEVEL, &pre0);
  ZQgetModelIntParameter(om_, ZQ_IPARAM_NLP_AUTODERIV, &auto0);
  ASSERT_EQ(run(4, 5), 0);
  const double b = (*box_)->box_bnd[0];
  EXPECT_LE(b, -0.533765);
  EXPECT_GE(b, -0.6 - 1e-6);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_NEAR(g_->gop_obj, -0.533765, 1e-6);
  EXPECT_NEAR(g_->gop_x[0], 4.612222, 1e-5);
  EXPECT_EQ(call_.outcome, 2);  // the bound is not yet within the gap: split
  EXPECT_EQ(dec_.var, 0);
  EXPECT_GT(g_->lp_count + g_->nlp_count, 0);
  int pre1 = -6, auto1 = -6;
  ZQgetModelIntParameter(om_, ZQ_IPARAM_NLP_PRELEVEL, &pre1);
  ZQgetModelIntParameter(om_, ZQ_IPARAM_NLP_AUTODERIV, &auto1);
  EXPECT_EQ(pre1, pre0);
  EXPECT_EQ(auto1, auto0);

  // The same box with its bound at the incumbent: a solution box.
  ASSERT_EQ(run(4, 5, g_->gop_obj - 1e-9), 0);
  EXPECT_EQ(call_.outcome, 1);
  // A box whose bound lies above the incumbent: discarded.
  ASSERT_EQ(run(7, 9), 0);
  EXPECT_EQ(call_.outcome, -1);
}

TEST_F(BoxProcessTest, BoundsAndDiscardsHoldOnEveryBoxWithASharedIncumbent) {
  // Boxes of [0, 10] in turn, sharing one incumbent: the bound never exceeds
  // the minimum over the box, and a box is discarded only when nothing in it
  // beats the incumbent.
  for (double a : {4.0, 0.0, 2.5, 5.0, 7.5, 9.0, 3.0, 4.5}) {
    const double b = a + (a == 0.0 ? 2.5 : 1.0);
    ASSERT_EQ(run(a, b), 0);
    double m = 1e300;
    for (int k = 0; k <= 10000; ++k) {
      const double x = a + (b - a) * k / 10000;
      m = std::fmin(m, std::sin(x) + 0.1 * x);
    }
    EXPECT_LE((*box_)->box_bnd[0], m + 1e-9) << a;
    if (call_.outcome == -1) {
      ASSERT_TRUE(gop_status_good(g_->GOPstatus)) << a;
      EXPECT_GE(m, g_->gop_obj - 1e-6) << a;
    }
  }
  EXPECT_NEAR(g_->gop_obj, -0.533765, 1e-6);
}

// An incumbent given by hand (no local search on an earlier box): the
// relaxation of a box above it is cut off, which ends the box, while a box
// that can beat it is worked on and its bound never passes its minimum.
TEST_F(BoxProcessTest, TheIncumbentCutoffDiscardsOnlyBoxesAboveIt) {
  struct Case {
    double inc, lo, hi;
    int outcome;  // -1 discarded, 1 solved by its own local point, 2 split
  };
  const Case cases[] = {
      {-0.533765, 7, 9, -1},  // cut off by the incumbent
      {1.0, 7, 9, -1},        // still below the box minimum (1.3121 at 9)
      {1.5, 7, 9, 1},         // the box beats it: its local point closes it
      {0.0, 4, 5, 2},         // beaten inside the box, gap still open: split
  };
  for (const Case &k : cases) {
    std::free(g_->gop_x);
    g_->gop_x = static_cast<double *>(std::calloc(om_->nvars, sizeof(double)));
    g_->gop_obj = k.inc, g_->GOPstatus = 8;
    ASSERT_EQ(run(k.lo, k.hi), 0) << k.inc << " " << k.lo;
    EXPECT_EQ(call_.outcome, k.outcome) << k.inc << " " << k.lo;
    double m = 1e300;
    for (int i = 0; i <= 10000; ++i) {
      const double x = k.lo + (k.hi - k.lo) * i / 10000;
      m = std::fmin(m, std::sin(x) + 0.1 * x);
    }
    EXPECT_LE((*box_)->box_bnd[0], m + 1e-9) << k.inc << " " << k.lo;
    if (k.outcome != -1) {
      EXPECT_LE(g_->gop_obj, k.inc) << k.lo;
    }
  }
}

TEST_F(BoxProcessTest, BranchingSwitchOffKeepsTheBox) {
  om_->GOPPam_->gop_corelevel &= ~8;
  ASSERT_EQ(run(4, 5), 0);
  EXPECT_EQ(call_.outcome, 0);
}

}  // namespace
}  // namespace tarvo_test
