// The repairs around a box's relaxation and the narrow box of a
// re-optimisation: the objective rows keep every point the incumbent does
// not beat, the logical rows move a point to agree with their results, and
// the narrow box around a solution is clipped and fixes integers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "box_fixture.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"

namespace tarvo_test {
namespace {

class BoxRepairsTest : public ListsTest {};

TEST_F(BoxRepairsTest, ObjectiveRowsFollowTheSense) {
  // max x + 2 y on [0, 1]^2: the incumbent 2.5 and the bound 1 in
  // minimisation form are -2.5 and -1.
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {1, 1};
  l.objective(-1).x(0).c(2).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(0).x(1).op(EP_MULTIPLY).c(2).op(EP_MINUS);  // keeps the lists
  ASSERT_EQ(l.load(model_), 0);
  ZQmodel *m = nullptr;  // a child holds its code in its own lists
  ASSERT_EQ(setup_relax_model(&m, model_, 0), 0);
  struct Del {
    ZQmodel **p;
    ~Del() { ZQdeleteModel(p); }
  } del{&m};
  ZQmodel *model_ = m;
  const int rows = model_->ncons;
  ASSERT_EQ(add_objcuts2cmdl(model_, -1, -1, -2.5, -3.5), 0);
  ASSERT_EQ(model_->ncons, rows + 2);
  ASSERT_EQ(model_->instr->con.nrows, rows + 2);
  EXPECT_EQ(model_->instr->con.type[rows], 'G');      // the objective stays at 2.5 or more
  EXPECT_EQ(model_->instr->con.type[rows + 1], 'L');  // and at 3.5 or less
  // Points on both sides of the rows, within their tolerance.
  for (auto [x, y, ok] : {std::tuple{1.0, 1.0, true}, {0.5, 1.0, true}, {0.4, 1.0, false},
                          {0.0, 1.0, false}}) {
    bool feasible = true;
    for (int r = rows; r < rows + 2; ++r) {
      double v = 0;
      const double p[2] = {x, y};
      ASSERT_EQ(ZQexecuteInstruct(model_, 1, 1, r, 0, 0, 0, p, nullptr, nullptr, &v, nullptr,
                                  nullptr, nullptr), 0);
      const char t = model_->instr->con.type[r];
      feasible = feasible && (t == 'G' ? v >= -1e-9 : v <= 1e-9);
    }
    EXPECT_EQ(feasible, ok) << x << " " << y;
  }
  // An objective carried by a variable gets no rows.
  ASSERT_EQ(add_objcuts2cmdl(model_, 1, 0, 1, -1), 0);
  EXPECT_EQ(model_->ncons, rows + 2);
}

TEST_F(BoxRepairsTest, LogicalRowsMoveThePoint) {
  // base: x in [0, 5] with no rows; atomic rows: LE(x, 3) - h and
  // IF(b, x, 7) - w.
  Lists base;
  base.nvars = 1, base.lb = {0}, base.ub = {5};
  base.objective().x(0);
  ASSERT_EQ(base.load(model_), 0);
  int rc = 0;
  ZQmodel *am = ZQcreateModel(env_, &rc);
  ZQsetModelIntParameter(am, ZQ_IPARAM_NLP_LINEARZ, 1);  // the logical rows stay as written
  ZQsetModelIntParameter(am, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
  ZQsetModelIntParameter(am, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  Lists l;
  l.nvars = 4, l.lb = {0, 0, 0, 0}, l.ub = {5, 1, 1, 10};
  l.objective().x(0);
  l.constraint('E').x(0).c(3).op(EP_LTOREQ).x(1).op(EP_MINUS);
  l.constraint('E').x(2).x(0).c(7).op(EP_IF).x(3).op(EP_MINUS);
  ASSERT_EQ(l.load(am), 0);
  struct Case {
    std::vector<double> in, out;
  } cases[] = {
      {{3.2, 1, 0.5, 3}, {3, 1, 1, 3}},  // LE true: x to 3; IF: w at x, so b = 1
      {{2.5, 0, 0.5, 7}, {3 + 3e-6, 0, 0, 7}},        // LE false: x just above 3; IF: b = 0
      {{2.5, 0.5, 0.5, 5}, {2.5, 0.5, 0.5, 5}},       // undecided results leave the point
  };
  for (const Case &c : cases) {
    std::vector<double> x = c.in;
    ASSERT_EQ(adjust_rlxsol_logic(model_, am, x.data()), 0);
    for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.out[j], 1e-12) << j << " " << c.in[0];
  }
  ZQdeleteModel(&am);
}

TEST_F(BoxRepairsTest, NarrowBoxAroundASolution) {
  Lists l;
  l.nvars = 3, l.lb = {0, 0, -5}, l.ub = {10, 10, 5}, l.vartypes = "CIC";
  l.objective().x(0).x(1).op(EP_PLUS).x(2).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  double *x = model_->mipsol->mip_x;
  x[0] = 10.5, x[1] = 2.6, x[2] = 1;  // x0 outside its bounds
  BoxPtr w(1, 3);
  fill_box(w, {0, 0, -5}, {10, 10, 5}, {0, 0, 0});
  load_sol2alfbox(model_, w, 1, 1, 0.1);
  // Unclipped band around 10.5 ([9.45, 11.55]), then intersected with [0, 10].
  EXPECT_NEAR(w.lb(0, 0), 9.45, 1e-12);
  EXPECT_DOUBLE_EQ(w.ub(0, 0), 10.0);
  EXPECT_NEAR(w->box_pt[0], (9.45 + 10) / 2, 1e-12);  // the value lies outside: the middle
  EXPECT_DOUBLE_EQ(w.lb(0, 1), 3.0);  // integers fixed at their rounded value
  EXPECT_DOUBLE_EQ(w.ub(0, 1), 3.0);
  EXPECT_NEAR(w.lb(0, 2), 0.9, 1e-12);
  EXPECT_NEAR(w.ub(0, 2), 1.1, 1e-12);
  EXPECT_EQ(w->pt_stat[0], 0);
  // Mode 0: the column bounds, the integer still fixed.
  load_sol2alfbox(model_, w, 1, 0, 0.1);
  EXPECT_DOUBLE_EQ(w.lb(0, 0), 0.0);
  EXPECT_DOUBLE_EQ(w.ub(0, 0), 10.0);
  EXPECT_DOUBLE_EQ(w.lb(0, 1), 3.0);
}

}  // namespace
}  // namespace tarvo_test

namespace tarvo_test {
namespace {

// Re-optimisation of a local solution on a re-solve child.
class ReoptTest : public ListsTest {
 protected:
  void TearDown() override {
    if (rm_) ZQdeleteModel(&rm_);
    if (om_) ZQdeleteModel(&om_);
    ListsTest::TearDown();
  }
  // Re-solves on a fresh child of the operational model in the box [lo, hi]
  // of x; returns the number of width steps the trace shows.
  int reopt(double lo, double hi, int code, int *found, double *v) {
    if (rm_) ZQdeleteModel(&rm_);
    EXPECT_EQ(setup_relax_model(&rm_, om_, 0), 0);
    const int n = om_->instr->vars.count;
    BoxPtr w(1, n);
    std::vector<double> l(om_->instr->vars.lb.begin(), om_->instr->vars.lb.begin() + n);
    std::vector<double> u(om_->instr->vars.ub.begin(), om_->instr->vars.ub.begin() + n);
    std::vector<double> p(n, 0);
    l[0] = lo, u[0] = hi, p[0] = (lo + hi) / 2;
    fill_box(w, l, u, p);
    FILE *tr = std::tmpfile();
    om_->GOPPam_->gop_printlevel |= 0x4000;
    ReoptCounts cnt;
    *v = 1e30;
    EXPECT_EQ(reopt_local_sol(om_, rm_, w, found, &cnt, v, 0, -1, 0, 4, 2, 1, code, tr), 0);
    EXPECT_GT(cnt.nlp + cnt.lp, 0);
    std::rewind(tr);
    int steps = 0;
    char line[512];
    while (std::fgets(line, sizeof line, tr))
      if (std::strstr(line, "reopt with diff width")) ++steps;
    std::fclose(tr);
    return steps;
  }
  ZQmodel *om_ = nullptr, *rm_ = nullptr;
};

TEST_F(ReoptTest, AGoodPointIsValuedConservativelyAndStopsTheLadder) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
  int found = 0;
  double v = 0;
  EXPECT_EQ(reopt(4, 5, 0, &found, &v), 0);
  ASSERT_EQ(found, 1);
  EXPECT_GE(v, -0.533765282 - 1e-12);  // never better than the true minimum
  EXPECT_NEAR(v, -0.533765, 1e-6);
  // The width ladder around the child's own point stops at its first step.
  EXPECT_EQ(reopt(4, 5, 3, &found, &v), 0);
  EXPECT_EQ(found, 1);
}

TEST_F(ReoptTest, AFailingContinuousSolveClimbsTheLadderToItsLastStep) {
  // x y >= 1 has no point in [0, 0.5] x [0, 0.5].
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {0.5, 0.5};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
  int found = 1;
  double v = 0;
  EXPECT_EQ(reopt(0, 0.5, 3, &found, &v), 3);  // steps 0 to 3
  EXPECT_EQ(found, 0);
  EXPECT_EQ(reopt(0, 0.5, -3, &found, &v), 0);  // starts at step 3, the last
  EXPECT_EQ(found, 0);
}

}  // namespace
}  // namespace tarvo_test
