// The stages of the per-box work on hand-built one-box fixtures with every
// refinement switched on (cut rounds, the best-bounds step, min/max
// tightening and both linear propagations): the bound never passes the
// objective's minimum over a grid of the box, a box is only discarded
// when it holds no feasible point or nothing better than the incumbent, no
// relaxation or re-solve model outlives a call (errors included), the
// counters reach the task's block, and the retry settings are as on entry.
// Also: the relaxation switch, the capped repeats, and the trace files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "box_fixture.h"
#include "env/env.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/lists_fixture.h"
#include "instruct/store.h"
#include "model/model_access.h"

namespace tarvo_test {
namespace {

using Fn = std::function<double(double, double)>;
using Feas = std::function<bool(double, double)>;

int live_models(ZQenv *env) {
  int k = 0;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) ++k;
  return k;
}

class BoxStagesTest : public ListsTest {
 protected:
  void TearDown() override {
    free_g();
    ZQdeleteModel(&am_);
    ZQdeleteModel(&om_);
    ListsTest::TearDown();
  }
  void build() {
    ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
    ASSERT_EQ(setup_relax_model(&am_, om_, 1), 0);
    lb0_ = om_->instr->vars.lb, ub0_ = om_->instr->vars.ub;
    const Equation &o = om_->instr->obj;
    objvar_ = o.end[0] - o.start[0] == 2 && o.code[o.start[0]] == EP_PUSH_VAR ? o.code[o.start[0] + 1] : -1;
    new_g();
  }
  void new_g() {
    free_g();
    g_ = static_cast<ZQgopsol *>(std::calloc(1, sizeof(ZQgopsol)));
    // no incumbent and no bound yet, in the objective's own sense
    g_->first_time = -1, g_->gop_obj = sense_ * 1e30, g_->gop_bestbound = -sense_ * 1e30;
  }
  void free_g() {
    if (!g_) return;
    std::free(g_->gop_x);
    std::free(g_);
    g_ = nullptr;
  }
  // One call on the box [lo, hi] of the original variables with every
  // refinement on.
  int run(std::vector<double> lo, std::vector<double> hi, bool all_on = true) {
    const int n = om_->instr->vars.count;
    box_ = std::make_unique<BoxPtr>(1, n);
    std::vector<double> l(lb0_.begin(), lb0_.begin() + n), u(ub0_.begin(), ub0_.begin() + n), p(n, 0);
    for (size_t j = 0; j < lo.size(); ++j) l[j] = lo[j], u[j] = hi[j];
    for (int j = 0; j < n; ++j) p[j] = j < int(lo.size()) ? (l[j] + u[j]) / 2 : std::fmin(std::fmax(0.0, l[j]), u[j]);
    fill_box(*box_, l, u, p);
    call_ = BoxProcessCall{};
    call_.om = om_, call_.am = am_, call_.box = *box_, call_.g = g_, call_.decision = &dec_;
    call_.niter = 1;
    if (all_on) call_.cons_prop_LP_mode = 3, call_.objvar = objvar_;
    if (trace_) call_.trace = trace_, call_.print_flags = 0x4000;
    return gop_bnb_box_process(call_);
  }
  static double grid_min(const Fn &f, const Feas &ok, std::vector<double> lo, std::vector<double> hi) {
    double m = 1e300;
    const bool two = lo.size() == 2;
    const int N = two ? 100 : 10000;
    for (int a = 0; a <= N; ++a)
      for (int b = 0; b <= (two ? N : 0); ++b) {
        const double x = lo[0] + (hi[0] - lo[0]) * a / N;
        const double y = two ? lo[1] + (hi[1] - lo[1]) * b / N : 0;
        if (ok(x, y)) m = std::fmin(m, f(x, y));
      }
    return m;
  }
  // Every box of the table, each with a fresh task block (no incumbent).
  void check_table(const Fn &f, const Feas &ok,
                   const std::vector<std::pair<std::vector<double>, std::vector<double>>> &boxes) {
    build();
    int pre = -1, mpre = -1, autod = -1;
    model_get_int_param(om_, ZQ_IPARAM_NLP_PRELEVEL, &pre);
    model_get_int_param(om_, ZQ_IPARAM_MIP_PRELEVEL, &mpre);
    model_get_int_param(om_, ZQ_IPARAM_NLP_AUTODERIV, &autod);
    for (const auto &[lo, hi] : boxes) {
      new_g();
      const int models = live_models(env_);
      ASSERT_EQ(run(lo, hi), 0) << "box from " << lo[0];
      EXPECT_EQ(live_models(env_), models) << "a model outlived the call";
      const double m = grid_min(f, ok, lo, hi);
      const double slack = call_.outcome == 1 ? 1e-5 * std::fmax(1.0, std::fabs(m)) : 1e-9;
      EXPECT_LE((*box_)->box_bnd[0], m + slack) << "box from " << lo[0] << " outcome " << call_.outcome;
      EXPECT_EQ(call_.miss, 0) << "a box holding the incumbent was dropped, box from " << lo[0];
      if (call_.outcome == -1 && m < 1e300) {
        // Discarded with feasible points: only when the incumbent the call
        // found elsewhere is at least as good.
        ASSERT_TRUE(gop_status_good(g_->GOPstatus)) << "box from " << lo[0];
        EXPECT_LE(sense_ * g_->gop_obj, m + 1e-6) << "box from " << lo[0];
      }
      int v = -1;
      model_get_int_param(om_, ZQ_IPARAM_NLP_PRELEVEL, &v);
      EXPECT_EQ(v, pre);
      model_get_int_param(om_, ZQ_IPARAM_MIP_PRELEVEL, &v);
      EXPECT_EQ(v, mpre);
      model_get_int_param(om_, ZQ_IPARAM_NLP_AUTODERIV, &v);
      EXPECT_EQ(v, autod);
    }
  }
  void load_sin() {
    Lists l;
    l.nvars = 1, l.lb = {0}, l.ub = {10};
    l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
    ASSERT_EQ(l.load(model_), 0);
  }
  ZQmodel *om_ = nullptr, *am_ = nullptr;
  std::vector<double> lb0_, ub0_;
  int objvar_ = -1;
  ZQgopsol *g_ = nullptr;
  std::unique_ptr<BoxPtr> box_;
  BoxProcessCall call_;
  BranchDecision dec_;
  FILE *trace_ = nullptr;
  int sense_ = 1;  // the objective sense: bounds and f are in minimisation form
};

const Feas kAll = [](double, double) { return true; };

TEST_F(BoxStagesTest, SinPlusLinearBoundsStayValid) {
  load_sin();
  check_table([](double x, double) { return std::sin(x) + 0.1 * x; }, kAll,
              {{{4}, {5}}, {{0}, {4}}, {{0}, {10}}, {{2}, {3.5}}, {{4.6}, {4.62}}, {{7}, {9}}});
}

TEST_F(BoxStagesTest, MaximisationBoundsStayValid) {
  // max -(sin(x) + 0.1 x): in minimisation form the same function.
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10};
  l.objective(-1).c(0).x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  sense_ = -1;
  check_table([](double x, double) { return std::sin(x) + 0.1 * x; }, kAll,
              {{{4}, {5}}, {{0}, {4}}, {{0}, {10}}, {{7}, {9}}});
  // With every refinement on, the search starts from the relaxation's
  // point: the incumbent is a true value of the objective at its point, no
  // better than the maximum.
  new_g();
  ASSERT_EQ(run({4}, {5}), 0);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  const double x = g_->gop_x[0];
  EXPECT_NEAR(g_->gop_obj, -(std::sin(x) + 0.1 * x), 1e-9);
  EXPECT_LE(g_->gop_obj, 0.533765 + 1e-6);
  EXPECT_GE(g_->gop_obj, 0.533765 - 1e-4);
  // From the box's own point, the local solve reaches the maximum itself.
  new_g();
  ASSERT_EQ(run({4}, {5}, false), 0);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_NEAR(g_->gop_obj, 0.533765, 1e-6);
  EXPECT_NEAR(g_->gop_x[0], 4.612222, 1e-5);
}

TEST_F(BoxStagesTest, XSinXBoundsStayValid) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {4};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
  ASSERT_EQ(l.load(model_), 0);
  check_table([](double x, double) { return x * std::sin(x); }, kAll,
              {{{0}, {4}}, {{3}, {4}}, {{0}, {2}}, {{3.9}, {4}}});
}

TEST_F(BoxStagesTest, BilinearBoundsStayValid) {
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 4};
  l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS).c(2).x(1)
      .op(EP_MULTIPLY).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  check_table([](double x, double y) { return x * y - 3 * x - 2 * y; }, kAll,
              {{{0, 0}, {4, 4}}, {{0, 0}, {2, 2}}, {{2, 2}, {4, 4}}, {{1, 3}, {1.5, 4}}});
}

TEST_F(BoxStagesTest, SixHumpCamelBoundsStayValid) {
  Lists l;
  l.nvars = 2, l.lb = {-3, -2}, l.ub = {3, 2};
  l.objective().c(4).c(2.1).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS).x(0).c(4)
      .op(EP_POWER).c(3).op(EP_DIVIDE).op(EP_PLUS).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY);
  l.x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.c(-4).c(4).x(1).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS).x(1).c(2).op(EP_POWER)
      .op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  check_table(
      [](double x, double y) {
        return (4 - 2.1 * x * x + x * x * x * x / 3) * x * x + x * y + (-4 + 4 * y * y) * y * y;
      },
      kAll, {{{-3, -2}, {3, 2}}, {{-3, -2}, {0, 0}}, {{0, 0}, {3, 2}}, {{-0.5, 0.5}, {0.5, 1}},
             {{1.5, -2}, {3, -1}}});
}

TEST_F(BoxStagesTest, OnlyBoxesWithoutFeasiblePointsAreDiscarded) {
  // min x + y s.t. x y >= 1 on [0, 2]^2.
  Lists l;
  l.nvars = 2, l.lb = {0, 0}, l.ub = {2, 2};
  l.objective().x(0).x(1).op(EP_PLUS);
  l.constraint('G').x(0).x(1).op(EP_MULTIPLY).c(1).op(EP_MINUS);
  ASSERT_EQ(l.load(model_), 0);
  check_table([](double x, double y) { return x + y; }, [](double x, double y) { return x * y >= 1; },
              {{{0, 0}, {0.5, 0.5}}, {{0, 0}, {2, 0.4}}, {{0.5, 0.5}, {2, 2}}, {{0, 0}, {2, 2}},
               {{1, 1}, {1.2, 1.2}}, {{1.9, 0}, {2, 0.6}}});
  new_g();
  ASSERT_EQ(run({0, 0}, {0.5, 0.5}), 0);
  EXPECT_EQ(call_.outcome, -1);
}

// An integer variable: the relaxation may be solved again as a MIP, and
// the bound stays below the best integer point of the box.
TEST_F(BoxStagesTest, IntegerSinPlusLinearBoundsStayValid) {
  Lists l;
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.vartypes = "I";
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
  ASSERT_EQ(l.load(model_), 0);
  check_table([](double x, double) { return std::sin(x) + 0.1 * x; },
              [](double x, double) { return std::fabs(x - std::round(x)) < 1e-9; },
              {{{0}, {10}}, {{4}, {5}}, {{6}, {9}}, {{4.2}, {4.8}}});
  // The box [4, 5] holds two integer points; its bound is the better one.
  new_g();
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_NEAR((*box_)->box_bnd[0], std::sin(5) + 0.5, 1e-6);
  EXPECT_GT(g_->mip_count, 0);  // the relaxation was solved again as a MIP
  // The incumbent of the box is an integer point.
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_EQ(g_->gop_x[0], std::round(g_->gop_x[0]));
  EXPECT_NEAR(g_->gop_obj, std::sin(5) + 0.5, 1e-6);
}

// The root bounds of the fixtures before the cut rounds (one relaxation
// solve) and after the whole call: the rounds never lower a bound.
TEST_F(BoxStagesTest, CutRoundsNeverLowerTheRootBound) {
  struct Model {
    const char *name;
    std::function<void(Lists &)> write;
    std::vector<double> lo, hi;
  } models[] = {
      {"sin(x)+0.1x", [](Lists &l) {
         l.nvars = 1, l.lb = {0}, l.ub = {10};
         l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
       }, {0}, {10}},
      {"x sin x", [](Lists &l) {
         l.nvars = 1, l.lb = {0}, l.ub = {4};
         l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
       }, {0}, {4}},
      {"xy-3x-2y", [](Lists &l) {
         l.nvars = 2, l.lb = {0, 0}, l.ub = {4, 4};
         l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS).c(2)
             .x(1).op(EP_MULTIPLY).op(EP_MINUS);
       }, {0, 0}, {4, 4}},
      {"camel", [](Lists &l) {
         l.nvars = 2, l.lb = {-3, -2}, l.ub = {3, 2};
         l.objective().c(4).c(2.1).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS).x(0)
             .c(4).op(EP_POWER).c(3).op(EP_DIVIDE).op(EP_PLUS).x(0).c(2).op(EP_POWER)
             .op(EP_MULTIPLY);
         l.x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
         l.c(-4).c(4).x(1).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS).x(1).c(2)
             .op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
       }, {-3, -2}, {3, 2}},
  };
  for (const Model &k : models) {
    TearDown();
    SetUp();
    Lists l;
    k.write(l);
    ASSERT_EQ(l.load(model_), 0);
    build();
    const int n = om_->instr->vars.count;
    BoxPtr w(1, n);
    std::vector<double> lo(lb0_.begin(), lb0_.begin() + n), up(ub0_.begin(), ub0_.begin() + n);
    std::vector<double> p(n, 0);
    for (size_t j = 0; j < k.lo.size(); ++j) lo[j] = k.lo[j], up[j] = k.hi[j], p[j] = (lo[j] + up[j]) / 2;
    fill_box(w, lo, up, p);
    BoxBoundTask t;
    t.om = om_, t.am = am_, t.box = w;
    ASSERT_EQ(gop_box_relax_bound(t), 0);
    const double one = w->box_bnd[0];
    // Cut rounds alone: no tightening on the relaxation, no local search.
    const int post = om_->GOPPam_->gop_postlevel, use = om_->GOPPam_->gop_use_nlpsolve;
    om_->GOPPam_->gop_postlevel = 0, om_->GOPPam_->gop_use_nlpsolve = 0;
    new_g();
    ASSERT_EQ(run(k.lo, k.hi, false), 0);
    const double cuts = (*box_)->box_bnd[0];
    om_->GOPPam_->gop_postlevel = post, om_->GOPPam_->gop_use_nlpsolve = use;
    new_g();
    ASSERT_EQ(run(k.lo, k.hi), 0);
    const double all = (*box_)->box_bnd[0];
    std::printf("root of %s: one relaxation %.8f, after cut rounds %.8f, with the tightening "
                "too %.8f\n", k.name, one, cuts, all);
    EXPECT_GE(cuts, one - 1e-9) << k.name;
    EXPECT_GE(all, one - 1e-9) << k.name;
  }
}

TEST_F(BoxStagesTest, RelaxationSwitchOffSolvesNoRelaxation) {
  load_sin();
  build();
  om_->GOPPam_->gop_corelevel &= ~2;
  am_->GOPPam_->gop_corelevel &= ~2;
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_EQ(g_->lp_count, 0);
  EXPECT_EQ(g_->mip_count, 0);
  EXPECT_NE(call_.outcome, -1);
  // The bound comes from the propagation of the objective variable alone.
  EXPECT_LE((*box_)->box_bnd[0], -0.533765);
  EXPECT_GE((*box_)->box_bnd[0], -0.6 - 1e-6);
  EXPECT_NEAR(g_->gop_obj, -0.533765, 1e-6);
}

TEST_F(BoxStagesTest, BranchingSwitchOffKeepsTheBoxAndSplitsOtherwise) {
  load_sin();
  build();
  ASSERT_EQ(run({0}, {10}), 0);
  EXPECT_EQ(call_.outcome, 2);
  EXPECT_EQ(dec_.var, 0);
  EXPECT_GT(dec_.ref_value, 0);
  EXPECT_LT(dec_.ref_value, 10);
  om_->GOPPam_->gop_corelevel &= ~8;
  new_g();
  ASSERT_EQ(run({0}, {10}), 0);
  EXPECT_EQ(call_.outcome, 0);
}

// A repeat ratio of 1 asks for a repeat after every pass: the repeats are
// capped, so the call still ends, with a split.
TEST_F(BoxStagesTest, RepeatsOfAnUnchangedBoxAreCapped) {
  load_sin();
  build();
  om_->GOPPam_->gop_box_ratio = 1.0;
  om_->GOPPam_->gop_use_nlpsolve = 0;  // no new incumbent, which would split at once
  trace_ = std::tmpfile();
  ASSERT_NE(trace_, nullptr);
  ASSERT_EQ(run({0}, {10}), 0);
  EXPECT_EQ(call_.outcome, 2);
  std::rewind(trace_);
  int repeats = 0;
  char line[512];
  while (std::fgets(line, sizeof line, trace_))
    if (std::strstr(line, "DO BOX_LUB-0")) ++repeats;
  std::fclose(trace_);
  trace_ = nullptr;
  EXPECT_EQ(repeats, 4);
}

// A box narrower than the box tolerance: with the incumbent inside it is a
// solution box at the incumbent's value; without one it is repeated once
// and then discarded.
TEST_F(BoxStagesTest, NarrowBoxesCloseOrRepeatOnce) {
  load_sin();
  build();
  ASSERT_EQ(run({4.6122215}, {4.6122219}), 0);
  EXPECT_EQ(call_.outcome, 1);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_LE((*box_)->box_bnd[0], g_->gop_obj);
  EXPECT_NEAR((*box_)->box_bnd[0], g_->gop_obj, 1e-6);
  // With no gap tolerance left the same box closes as narrow: kept for the
  // incumbent it holds, it keeps its own bound and hands it to the search's
  // floor, not the incumbent's value in its place.
  const double rel = om_->GOPPam_->gop_relopttol, abs = om_->GOPPam_->gop_absopttol;
  om_->GOPPam_->gop_relopttol = 0, om_->GOPPam_->gop_absopttol = 0;
  new_g();
  ASSERT_EQ(run({4.6122215}, {4.6122219}), 0);
  EXPECT_EQ(call_.outcome, 1);
  EXPECT_LT((*box_)->box_bnd[0], g_->gop_obj);
  EXPECT_EQ(call_.dropped_bound, (*box_)->box_bnd[0]);
  om_->GOPPam_->gop_relopttol = rel, om_->GOPPam_->gop_absopttol = abs;
  om_->GOPPam_->gop_use_nlpsolve = 0;
  new_g();
  trace_ = std::tmpfile();
  ASSERT_EQ(run({4.6122215}, {4.6122219}), 0);
  EXPECT_EQ(call_.outcome, -1);
  std::rewind(trace_);
  int repeats = 0;
  char line[512];
  while (std::fgets(line, sizeof line, trace_))
    if (std::strstr(line, "MW repeat")) ++repeats;
  std::fclose(trace_);
  trace_ = nullptr;
  EXPECT_EQ(repeats, 1);
}

// An error of a call (no decision record for a split) still deletes every
// model it made, adds its counters and restores the retry settings.
TEST_F(BoxStagesTest, AnErrorLeavesNoModelAndKeepsTheCounters) {
  load_sin();
  build();
  int pre = -1;
  model_get_int_param(om_, ZQ_IPARAM_NLP_PRELEVEL, &pre);
  const int models = live_models(env_);
  const int n = om_->instr->vars.count;
  box_ = std::make_unique<BoxPtr>(1, n);
  fill_box(*box_, {0, -1e30}, {10, 1e30}, {5, 0});
  call_ = BoxProcessCall{};
  call_.om = om_, call_.am = am_, call_.box = *box_, call_.g = g_, call_.decision = nullptr;
  call_.niter = 1, call_.objvar = objvar_;
  EXPECT_EQ(gop_bnb_box_process(call_), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(live_models(env_), models);
  EXPECT_GT(g_->lp_count, 0);
  EXPECT_GT(g_->sim_iter + g_->nlp_iter, 0);
  int v = -1;
  model_get_int_param(om_, ZQ_IPARAM_NLP_PRELEVEL, &v);
  EXPECT_EQ(v, pre);
}

// "gop.log" is written only under its print bit, per worker, and never
// through a link.
TEST_F(BoxStagesTest, DebugFileOnlyUnderItsBitAndNeverThroughALink) {
  load_sin();
  build();
  char dir[] = "/tmp/boxlogXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir), 0);
  struct stat st;
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_NE(stat("gop.log", &st), 0);  // bit off: no file
  new_g();
  const int pf = om_->GOPPam_->gop_printlevel;
  om_->GOPPam_->gop_printlevel = pf | 0x8000;
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_EQ(stat("gop.log", &st), 0);
  call_.thread = 0;
  // A worker beyond the first writes its own file.
  new_g();
  box_ = std::make_unique<BoxPtr>(1, om_->instr->vars.count);
  fill_box(*box_, {4, -1e30}, {5, 1e30}, {4.5, 0});
  call_ = BoxProcessCall{};
  call_.om = om_, call_.am = am_, call_.box = *box_, call_.g = g_, call_.decision = &dec_;
  call_.thread = 3;
  ASSERT_EQ(gop_bnb_box_process(call_), 0);
  EXPECT_EQ(stat("gop_3.log", &st), 0);
  // A link in place of the file is not followed.
  ASSERT_EQ(unlink("gop.log"), 0);
  ASSERT_EQ(symlink("victim", "gop.log"), 0);
  new_g();
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_NE(stat("victim", &st), 0);
  // With the silencing bit nothing is written.
  unlink("gop.log"), unlink("gop_3.log");
  om_->GOPPam_->gop_printlevel = pf | 0x8000 | 0x10000;
  new_g();
  ASSERT_EQ(run({4}, {5}), 0);
  EXPECT_NE(stat("gop.log", &st), 0);
  om_->GOPPam_->gop_printlevel = pf;
  // The relaxation dumps replace a link at their name instead of following it.
  ASSERT_EQ(symlink("victim2", "cmodel_0001_1_2.mpi"), 0);
  ASSERT_EQ(box_write_dump("cmodel_0001_1", 2, ".mpi", [](const char *f) {
              FILE *o = std::fopen(f, "w");
              if (!o) return 1;
              std::fputs("x\n", o);
              return std::fclose(o);
            }), 0);
  EXPECT_NE(stat("victim2", &st), 0);
  ASSERT_EQ(lstat("cmodel_0001_1_2.mpi", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  unlink("cmodel_0001_1_2.mpi");
  ASSERT_EQ(chdir(cwd), 0);
  std::remove((std::string(dir) + "/gop.log").c_str());
  rmdir(dir);
}

// With a profiler record on the operational model, the sub-solves and
// propagations of a call are timed under their rows.
TEST_F(BoxStagesTest, ProfilerRowsCountTheSubSolves) {
  load_sin();
  build();
  ASSERT_EQ(ZQIprofNew(om_), 0);
  ASSERT_EQ(run({0}, {10}), 0);
  auto calls = [&](const char *name) {
    for (int k = 0; k < MODEL_PROF_ROWS; ++k)
      if (std::strcmp(om_->prof_regions[k].name, name) == 0) return om_->prof_regions[k].ncalls;
    return -1;
  };
  EXPECT_GE(calls("GOP sub LP solver"), 2);  // the relaxation and a cut round
  EXPECT_GE(calls("GOP setup sub model"), 1);
  EXPECT_GE(calls("GOP LP based cons_prop"), 2);
  EXPECT_GE(calls("GOP NLP based cons_prop"), 1);
  EXPECT_GE(calls("GOP re-optimize variable bound"), 1);
  ZQIprofDispose(om_);
}

// The unboundedness check: a box bound above -1e29 proves the model bounded
// at once; a bound of -1e30 goes on to the relaxation, whose interval
// enclosure proves it there.
TEST_F(BoxStagesTest, UnboundednessCheckEndsOnAFiniteBound) {
  load_sin();
  build();
  ASSERT_EQ(ZQIprofNew(om_), 0);
  auto builds = [&] {
    for (int k = 0; k < MODEL_PROF_ROWS; ++k)
      if (std::strcmp(om_->prof_regions[k].name, "GOP setup sub model") == 0)
        return om_->prof_regions[k].ncalls;
    return -1;
  };
  for (double bnd : {-1e25, -1e30}) {
    new_g();
    const int before = builds();
    const int n = om_->instr->vars.count;
    box_ = std::make_unique<BoxPtr>(1, n);
    fill_box(*box_, {4, -1e30}, {5, 1e30}, {4.5, 0}, bnd);
    call_ = BoxProcessCall{};
    call_.om = om_, call_.am = am_, call_.box = *box_, call_.g = g_, call_.decision = &dec_;
    call_.opt_model_mode = 2;
    FILE *tf = std::tmpfile();
    ASSERT_NE(tf, nullptr);
    call_.objvar = objvar_, call_.trace = tf, call_.print_flags = 0x4000, call_.niter = 1;
    ASSERT_EQ(gop_bnb_box_process(call_), 0);
    EXPECT_EQ(call_.outcome, -1) << bnd;
    EXPECT_EQ(g_->GOPstatus, 15) << bnd;
    EXPECT_EQ(builds() - before, bnd > -1e29 ? 0 : 1) << bnd;
    // Past the screening, the first box records the objective variable's
    // bounds, which the line of the bounded relaxation prints.
    std::string text;
    std::rewind(tf);
    char line[512];
    while (std::fgets(line, sizeof line, tf)) text += line;
    std::fclose(tf);
    if (bnd <= -1e29) {
      const size_t at = text.find("Set obj bnd for unbnd check");
      ASSERT_NE(at, std::string::npos);
      const size_t end = text.find("model is not unbounded", at);
      ASSERT_NE(end, std::string::npos);
      // the relaxation's line prints the recorded bounds, not the defaults
      EXPECT_EQ(text.find("obj_lbn=-1.00000000e+30", end), std::string::npos);
    } else {
      EXPECT_EQ(text.find("Set obj bnd for unbnd check"), std::string::npos);
    }
  }
  ZQIprofDispose(om_);
}

TEST_F(BoxStagesTest, ChildModelsDoNotTakeTheTaskFile) {
  load_sin();
  build();
  ASSERT_EQ(ZQsetTaskFile(om_, "host_task.txt"), 0);
  ZQmodel *child = nullptr;
  ASSERT_EQ(setup_relax_model(&child, om_, 0), 0);
  EXPECT_TRUE(child->task_file == nullptr || child->task_file[0] == '\0');
  ZQdeleteModel(&child);
}

}  // namespace
}  // namespace tarvo_test
