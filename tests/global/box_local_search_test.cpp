// The local search of one box on hand-built operational models: it finds
// the incumbent of min sin(x) + 0.1 x on [4, 5], a feasible start point that
// does not beat the incumbent goes on to the local solve, an integer column
// ends at its rounded value and is fixed there, an incumbent it cannot beat
// is not installed again, a candidate below the box bound is refused, and
// the settings its retries change are as on entry after every exit, an
// interrupt in the middle of a retry included. No child model outlives a
// call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int live_models(ZQenv *env) {
  int k = 0;
  for (ZQenvModelNode *n = env->modelList; n; n = n->next) ++k;
  return k;
}

double f_sin(double x) { return std::sin(x) + 0.1 * x; }

// The three settings the retries toggle.
struct RetryParams {
  int mip_pre = -1, nlp_pre = -1, autoderiv = -1;
  static RetryParams of(ZQmodel *m) {
    RetryParams p;
    model_get_int_param(m, ZQ_IPARAM_MIP_PRELEVEL, &p.mip_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_PRELEVEL, &p.nlp_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_AUTODERIV, &p.autoderiv);
    return p;
  }
  bool operator==(const RetryParams &o) const {
    return mip_pre == o.mip_pre && nlp_pre == o.nlp_pre && autoderiv == o.autoderiv;
  }
};

// A progress callback that interrupts the search as soon as a retry has
// changed one of the watched settings of the operational model.
struct Interrupter {
  ZQmodel *om = nullptr;
  RetryParams entry;
  int fired = 0;
  static int call(ZQmodel *, int, void *data) {
    auto *self = static_cast<Interrupter *>(data);
    if (RetryParams::of(self->om) == self->entry) return 0;
    ++self->fired;
    return 1;
  }
};

class BoxLocalSearchTest : public ListsTest {
 protected:
  void TearDown() override {
    free_g();
    ZQdeleteModel(&om_);
    if (trace_) std::fclose(trace_);
    ListsTest::TearDown();
  }
  void build(Lists &l) {
    ASSERT_EQ(l.load(model_), 0);
    ASSERT_EQ(setup_relax_model(&om_, model_, -1), 0);
    lb0_ = om_->instr->vars.lb, ub0_ = om_->instr->vars.ub;
    // the epigraph column that carries the objective
    const Equation &o = om_->instr->obj;
    objvar_ = o.end[0] - o.start[0] == 2 && o.code[o.start[0]] == EP_PUSH_VAR ? o.code[o.start[0] + 1] : -1;
    new_g();
  }
  void load_sin(std::vector<double> lo = {0}, std::vector<double> hi = {10}) {
    Lists l;
    l.nvars = 1, l.lb = lo, l.ub = hi;
    l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
    build(l);
  }
  void new_g() {
    free_g();
    g_ = static_cast<ZQgopsol *>(std::calloc(1, sizeof(ZQgopsol)));
    g_->first_time = -1, g_->gop_obj = 1e30, g_->gop_bestbound = -1e30, g_->best_iter = -7;
  }
  void free_g() {
    if (!g_) return;
    std::free(g_->gop_x);
    std::free(g_);
    g_ = nullptr;
  }
  // An incumbent of value v at x (the remaining columns at 0).
  void set_incumbent(double v, std::vector<double> x) {
    std::free(g_->gop_x);
    g_->gop_x = static_cast<double *>(std::calloc(om_->nvars, sizeof(double)));
    for (size_t j = 0; j < x.size(); ++j) g_->gop_x[j] = x[j];
    g_->gop_obj = v, g_->GOPstatus = 8;
  }
  // The work box over [lo, hi] of the first columns (the others keep the
  // store's bounds), loaded into the operational model as box processing
  // does before a search.
  void make_box(std::vector<double> lo, std::vector<double> hi, double bnd = -1e30) {
    const int n = om_->instr->vars.count;
    box_ = std::make_unique<BoxPtr>(1, n);
    std::vector<double> l(lb0_.begin(), lb0_.begin() + n), u(ub0_.begin(), ub0_.begin() + n), p(n, 0);
    for (size_t j = 0; j < lo.size(); ++j) l[j] = lo[j], u[j] = hi[j];
    for (int j = 0; j < n; ++j) p[j] = std::fmin(std::fmax(0.0, l[j]), u[j]);
    for (size_t j = 0; j < lo.size(); ++j) p[j] = (l[j] + u[j]) / 2;
    fill_box(*box_, l, u, p, bnd);
    ASSERT_EQ(load_box2model(om_, *box_, nullptr, -1, 1), 0);
  }
  LocalSolveCall call() {
    LocalSolveCall a;
    a.om = om_, a.box = *box_, a.g = g_, a.niter = 1, a.objvar = objvar_;
    for (int j = 0; j < om_->nvars && !a.mip; ++j)
      a.mip = om_->vartype && (om_->vartype[j] == 'I' || om_->vartype[j] == 'B');
    if (trace_) a.trace = trace_;
    return a;
  }
  void trace_on() {
    trace_ = std::tmpfile();
    ASSERT_NE(trace_, nullptr);
    om_->GOPPam_->gop_printlevel |= 0x4000;
  }
  std::string trace_text() {
    std::string s;
    if (!trace_) return s;
    std::rewind(trace_);
    char buf[512];
    while (std::fgets(buf, sizeof buf, trace_)) s += buf;
    std::fclose(trace_);
    trace_ = nullptr;
    return s;
  }
  ZQmodel *om_ = nullptr;
  std::vector<double> lb0_, ub0_;
  int objvar_ = -1;
  ZQgopsol *g_ = nullptr;
  std::unique_ptr<BoxPtr> box_;
  FILE *trace_ = nullptr;
};

TEST_F(BoxLocalSearchTest, FindsTheIncumbentOfTheBox) {
  load_sin();
  make_box({4}, {5});
  const int models = live_models(env_);
  LocalSolveCall a = call();
  a.niter = 3;
  ASSERT_EQ(gop_bnb_local_solve(a), 0);
  EXPECT_EQ(live_models(env_), models);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_NEAR(g_->gop_obj, -0.533765, 1e-6);
  EXPECT_NEAR(g_->gop_x[0], 4.612222, 1e-5);
  // valued by the upper end of its enclosure: never below the true value
  EXPECT_GE(g_->gop_obj, f_sin(g_->gop_x[0]) - 1e-12);
  EXPECT_EQ(g_->new_sol, 1);
  EXPECT_EQ(g_->best_iter, 3);
  EXPECT_GE(g_->best_time, 0);
  EXPECT_GE(g_->first_time, 0);
  EXPECT_GT(g_->nlp_count, 0);
  // the box carries the point as a proven one
  const Box *b = *box_;
  EXPECT_EQ(b->box_pt[0], g_->gop_x[0]);
  EXPECT_EQ(b->pt_stat[0], 4);
  EXPECT_EQ(b->box_obj[0], g_->gop_obj);
}

// A feasible start point without an incumbent is taken as it is (the thin
// box around it); once it is the incumbent, the same start point no longer
// beats it and the local solve runs, which finds the minimum.
TEST_F(BoxLocalSearchTest, StartPointThatDoesNotBeatTheIncumbentGoesToTheLocalSolve) {
  load_sin();
  make_box({4}, {5});
  std::vector<double> x0(om_->nvars, 0.0);
  x0[0] = 4.3;
  LocalSolveCall a = call();
  a.start_flag = 1, a.x_start = x0.data();
  ASSERT_EQ(gop_bnb_local_solve(a), 0);
  ASSERT_TRUE(gop_status_good(g_->GOPstatus));
  EXPECT_NEAR(g_->gop_x[0], 4.3, 1e-6);
  EXPECT_NEAR(g_->gop_obj, f_sin(4.3), 1e-6);

  g_->new_sol = 0;
  ASSERT_EQ(gop_bnb_local_solve(a), 0);
  EXPECT_EQ(g_->new_sol, 1);
  EXPECT_NEAR(g_->gop_obj, -0.533765, 1e-6);
  EXPECT_NEAR(g_->gop_x[0], 4.612222, 1e-5);
}

// min (x0 - 2.6)^2 + sin(x1) + 0.1 x1 with x0 integer: from a start point
// whose integer column is 2.9999999, the installed point has x0 = 3 exactly
// (rounded and fixed there) and x1 at the minimum of its part.
TEST_F(BoxLocalSearchTest, IntegerColumnIsRoundedAndFixed) {
  Lists l;
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, 4}, l.ub = {5, 5};
  l.objective().x(0).c(2.6).op(EP_MINUS).c(2).op(EP_POWER).x(1).op(EP_SIN).op(EP_PLUS);
  l.c(0.1).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  build(l);
  make_box({0, 4}, {5, 5});
  const int models = live_models(env_);
  for (bool with_start : {false, true}) {
    new_g();
    std::vector<double> x0(om_->nvars, 0.0);
    x0[0] = 2.9999999, x0[1] = 4.5;
    LocalSolveCall a = call();
    ASSERT_EQ(a.mip, 1);
    if (with_start) a.start_flag = 1, a.x_start = x0.data();
    ASSERT_EQ(gop_bnb_local_solve(a), 0) << with_start;
    EXPECT_EQ(live_models(env_), models);
    ASSERT_TRUE(gop_status_good(g_->GOPstatus)) << with_start;
    EXPECT_EQ(g_->gop_x[0], 3.0) << with_start;
    EXPECT_NEAR(g_->gop_x[1], 4.612222, 1e-5) << with_start;
    EXPECT_NEAR(g_->gop_obj, 0.16 - 0.533765, 1e-6) << with_start;
    EXPECT_GT(g_->mip_count, 0) << with_start;
  }
}

// An incumbent inside the box that the search cannot beat stays as it is:
// it is not installed again; a candidate below the box bound is refused
// even without an incumbent.
TEST_F(BoxLocalSearchTest, NothingBetterIsNeverInstalled) {
  load_sin();
  make_box({4}, {5});
  set_incumbent(-0.5337652, {4.612222, -0.5337652});
  ASSERT_EQ(gop_bnb_local_solve(call()), 0);
  EXPECT_EQ(g_->new_sol, 0);
  EXPECT_EQ(g_->best_iter, -7);
  EXPECT_EQ(g_->gop_obj, -0.5337652);
  EXPECT_GT(g_->nlp_count, 0);

  new_g();
  make_box({4}, {5}, 0.0);  // every value of the box lies below this bound
  ASSERT_EQ(gop_bnb_local_solve(call()), 0);
  EXPECT_EQ(g_->new_sol, 0);
  EXPECT_FALSE(gop_status_good(g_->GOPstatus));
}

// Each retry changes one setting of the operational model for the next
// pass. After a normal end, and after an interrupt raised while the changed
// setting is in force, the settings are those of the entry and no child
// model is left.
TEST_F(BoxLocalSearchTest, RetrySettingsComeBackOnEveryExit) {
  struct Case {
    const char *name;
    int prelevel;        // retry bits of ZQ_IPARAM_GOP_PRELEVEL
    bool mip;            // an integer model
    double bnd;          // the box bound
    const char *retry;   // the trace line of the retry, null: none may run
    int heu = 0;         // ZQ_IPARAM_GOP_HEU_MODE
  };
  const Case cases[] = {
      // every candidate lies below the bound: found once, refused at the end
      {"derivatives", 0x80, false, 0.0, "Reopt1 with autodev for good sol"},
      // no feasible point at all
      {"nlp presolve", 0x200, false, -1e30, "Reopt1 with nlppres for good sol"},
      {"mip presolve", 0x100, true, -1e30, "Reopt1 with mippres for good sol"},
      // the heuristic mode 4 runs none of them
      {"heuristic mode 4", 0x380, true, 0.0, nullptr, 4},
  };
  for (const Case &k : cases) {
    for (bool interrupt : {false, true}) {
      if (!k.retry && interrupt) continue;
      SCOPED_TRACE(std::string(k.name) + (interrupt ? " interrupted" : ""));
      ZQdeleteModel(&om_);
      ZQdeleteModel(&model_);
      int err = 0;
      model_ = ZQcreateModel(env_, &err);
      ASSERT_NE(model_, nullptr) << err;
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_LINEARZ, 1);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
      ZQsetModelIntParameter(model_, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
      Lists l;
      l.nvars = 2, l.lb = {0, 0}, l.ub = {10, 10};
      if (k.mip) l.vartypes = "IC";
      l.objective().x(0).op(EP_SIN).c(0.1).x(1).op(EP_MULTIPLY).op(EP_PLUS);
      if (k.bnd <= -1e30) l.constraint('G').x(0).x(1).op(EP_PLUS).c(20).op(EP_MINUS);
      build(l);
      make_box({4, 0}, {5, 1}, k.bnd);
      om_->GOPPam_->gop_prelevel = k.prelevel;
      om_->GOPPam_->gop_heu_mode = k.heu;
      const RetryParams entry = RetryParams::of(om_);
      Interrupter stop;
      stop.om = om_, stop.entry = entry;
      if (interrupt) {
        ASSERT_EQ(ZQsetCallback(om_, &Interrupter::call, &stop), 0);
      }
      trace_on();
      const int models = live_models(env_);
      LocalSolveCall a = call();
      ASSERT_EQ(a.mip, k.mip ? 1 : 0);
      const int rc = gop_bnb_local_solve(a);
      const std::string text = trace_text();
      if (k.retry)
        EXPECT_NE(text.find(k.retry), std::string::npos) << "the retry did not run";
      else
        EXPECT_EQ(text.find("Reopt1 with"), std::string::npos) << "a retry ran";
      if (interrupt) {
        EXPECT_EQ(rc, ZQERR_USER_INTERRUPT);
        EXPECT_GT(stop.fired, 0);
      } else {
        EXPECT_EQ(rc, 0);
      }
      EXPECT_TRUE(RetryParams::of(om_) == entry);
      EXPECT_EQ(live_models(env_), models);
      EXPECT_FALSE(gop_status_good(g_->GOPstatus));
      EXPECT_GT(g_->nlp_count + g_->mip_count + g_->lp_count, 0);  // recorded also on the interrupt
      ZQsetCallback(om_, nullptr, nullptr);
    }
  }
}

// Around the local NLP solve, large finite bounds become infinite and come
// back to the box (the instruction store's bounds) afterwards.
TEST_F(BoxLocalSearchTest, LargeBoundsAreWidenedAroundTheSolveAndCutBackAfter) {
  Lists l;
  l.nvars = 4, l.lb = {0, -1e20, 1e11, -1e25}, l.ub = {1e20, 5, 1e21, -1e11};
  l.objective().x(0).op(EP_SIN).x(1).op(EP_PLUS).x(2).op(EP_PLUS).x(3).op(EP_PLUS);
  build(l);
  ASSERT_EQ(adjust_conopt_bnd(om_), 0);
  const double lo[] = {0, -1e30, 1e11, -1e25}, up[] = {1e30, 5, 1e21, -1e11};
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(om_->lb[j], lo[j]) << j;
    EXPECT_EQ(om_->ub[j], up[j]) << j;
  }
  ASSERT_EQ(setback_conopt_bnd(om_), 0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(om_->lb[j], om_->instr->vars.lb[j]) << j;
    EXPECT_EQ(om_->ub[j], om_->instr->vars.ub[j]) << j;
  }
}

}  // namespace
}  // namespace tarvo_test
