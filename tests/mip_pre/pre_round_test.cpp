// Rounding on a light working copy: what the heuristic is handed (integer
// bounds rounded inward into the real bounds, classes, local cutoff
// copies), the errors, and a reduced-model point carried back into the
// loaded model only when it holds there.
#include <cstring>

#include "env/param_records.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip_pre_fixture.h"
#include "model/model.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_round.h"
#include "mip/presolve/mip_relay.h"

namespace mippre_test {
namespace {

// What the stand-in heuristic saw.
struct Seen {
  int calls = 0, n = 0, m = 0, nint = 0, use_cutoff = 0;
  double cutoff = 0.0;
  std::vector<double> lb, ub, rhs, cost;
  std::vector<int> rowclass;
};
Seen seen;
int answer = 0;

int recording_heuristic(const mip_round_call *c) {
  ++seen.calls;
  seen.n = c->lp->n, seen.m = c->lp->m, seen.nint = c->ip->nint;
  seen.lb.assign(c->lb, c->lb + seen.n), seen.ub.assign(c->ub, c->ub + seen.n);
  seen.rhs.assign(c->rhs, c->rhs + seen.m), seen.cost.assign(c->cost, c->cost + seen.n);
  seen.rowclass.clear();
  for (int i = 0; i < seen.m; ++i) seen.rowclass.push_back(static_cast<unsigned char>(c->lp->rowclass[i]));
  seen.use_cutoff = *c->use_cutoff, seen.cutoff = *c->cutoff;
  EXPECT_GE(c->dwork_len, 5 * seen.n);
  EXPECT_GE(c->iwork_len, 5 * seen.n + 2 * seen.m);
  *c->use_cutoff = 1, *c->cutoff = -123.0;  // local copies: never reach the model
  return answer;
}

// Installs the point chosen by `pick` (column, copy lb, copy ub) as the
// model's incumbent.
double (*pick)(int j, double lb, double ub) = nullptr;
int installing_heuristic(const mip_round_call *c) {
  ZQmipsol *s = c->model->mipsol;
  for (int j = 0; j < c->lp->n; ++j) s->mip_x[j] = pick(j, c->lb[j], c->ub[j]);
  s->mip_obj = mip_relay_linear_objective(c->model, s->mip_x);
  s->MIPstatus = ZQ_STATUS_FEASIBLE;
  return 0;
}

class PreRound : public PresolvedSolve {
 protected:
  void SetUp() override {
    PresolvedSolve::SetUp();
    seen = Seen{}, answer = 0;
  }
};

TEST_F(PreRound, HeuristicSeesIntegerBoundsRoundedInwardAndKeepsItsCutoffLocal) {
  Spec s;
  s.rows = {{1, 1, 1}, {2, -1, 0}};
  s.sense = "LG";
  s.rhs = {6, -1};
  s.lb = {0.3, 0, 0.5};
  s.ub = {2.7, 1, 5.5};
  s.cost = {1, 2, 3};
  s.types = "IBC";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(mip_pre_round_with(model_, 0, 0, -1.0, 1e30, recording_heuristic), 0);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.n, 3);
  EXPECT_EQ(seen.m, 2);
  EXPECT_EQ(seen.nint, 2);
  EXPECT_EQ(seen.lb, (std::vector<double>{1, 0, 0.5}));  // integer column clamped inward
  EXPECT_EQ(seen.ub, (std::vector<double>{2, 1, 5.5}));  // the continuous one as loaded
  EXPECT_EQ(seen.rhs, (std::vector<double>{6, -1}));
  EXPECT_EQ(seen.cost, (std::vector<double>{1, 2, 3}));
  for (int cls : seen.rowclass) EXPECT_NE(cls, 0);  // rows are classified
  EXPECT_EQ(seen.use_cutoff, 0);
  EXPECT_EQ(seen.cutoff, 1e30);
  double cutoff = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cutoff);
  EXPECT_NE(cutoff, -123.0);
  const Loaded back = read_loaded(model_);  // the model keeps its bounds
  EXPECT_EQ(back.lb[0], 0.3);
  EXPECT_EQ(back.ub[0], 2.7);
}

TEST_F(PreRound, ErrorsAreReturnedAndNothingRunsWithoutAHeuristic) {
  EXPECT_EQ(mip_pre_round_with(nullptr, 0, 0, -1.0, 1e30, recording_heuristic),
            ZQERR_ILLEGAL_NULL_POINTER);
  Spec s;
  s.rows = {{1, 1}};
  s.sense = "L";
  s.rhs = {1};
  s.lb = {0, 0};
  s.ub = {1, 1};
  s.cost = {1, 1};
  s.types = "BB";
  ASSERT_EQ(load(s), 0);
  answer = ZQERR_OUT_OF_MEMORY;
  EXPECT_EQ(mip_pre_round_with(model_, 0, 0, -1.0, 1e30, recording_heuristic), answer);
  EXPECT_EQ(seen.calls, 1);
  // The presolve-stage heuristic is not part of the library: nothing runs.
  EXPECT_EQ(mip_pre_round(model_, 0, 0, nullptr, -1.0, 1e30), 0);
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(PreRound, PresolveRunsTheRoundingOnItsWorkingCopyOnlyWhenAsked) {
  Spec s;
  s.rows = {{1, 1, 1}, {2, -1, 0}};
  s.sense = "LG";
  s.rhs = {6, -1};
  s.lb = {0.3, 0, 0.5};
  s.ub = {2.7, 1, 5.5};
  s.cost = {1, 2, 3};
  s.types = "IBC";
  ASSERT_EQ(load(s), 0);
  for (int run : {0, 1}) {
    SCOPED_TRACE(run);
    seen = Seen{};
    answer = run ? ZQERR_USER_INTERRUPT : 0;
    poststack st{};
    ZQmodel *red = nullptr;
    mip_pre_opts o{3070, 0, 1, -1.0};
    o.run_rounding = run, o.round = recording_heuristic;
    int outcome = 0;
    EXPECT_EQ(mip_pre(model_, &st, &o, &red, &outcome), answer);  // its error is the presolve's
    EXPECT_EQ(seen.calls, run);
    if (run) {
      EXPECT_EQ(seen.n, 3);
      EXPECT_EQ(seen.lb[0], 1.0);
      EXPECT_EQ(seen.ub[0], 2.0);
    }
    if (red) ZQdeleteModel(&red);
    deallocate_poststack(&st);
  }
}

// The host's MIP callback hears of an incumbent the presolve's rounding
// found once, from the rounding's own install: a first one, or one better
// than the incumbent held at entry; an equal or worse one is not installed
// and not reported.
int cb_calls = 0;
double cb_obj = 0;
int counting_callback(ZQmodel *, void *, double obj, double *) {
  ++cb_calls, cb_obj = obj;
  return 0;
}

TEST_F(PreRound, NewIncumbentOfTheRoundingReachesTheMipCallbackOnce) {
  Spec s;  // a covering model the rounding solves at once (objective 1)
  s.rows = {{1, 1, 0}, {0, 1, 1}};
  s.sense = "GG";
  s.rhs = {1, 1};
  s.lb = {0, 0, 0};
  s.ub = {1, 1, 1};
  s.cost = {1, 1, 1};
  s.types = "BBB";
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  ASSERT_EQ(ZQsetMIPCallback(model_, counting_callback, nullptr), 0);
  struct Case {
    const char *what;
    int entry_status;
    double entry_obj;
    int calls;
  } const cases[] = {
      {"first incumbent", 0, 0.0, 1},
      {"better than the one held", ZQ_STATUS_FEASIBLE, 2.0, 1},
      {"no better than the one held", ZQ_STATUS_FEASIBLE, 1.0, 0},
      {"worse than the one held", ZQ_STATUS_FEASIBLE, 0.5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    model_->mipsol->MIPstatus = c.entry_status;
    model_->mipsol->mip_obj = c.entry_obj;
    model_->BandBPam_->mip_usecutoffobj = 0;
    cb_calls = 0;
    poststack st{};
    ZQmodel *red = nullptr;
    mip_pre_opts o{3070, 0, 1, -1.0};
    o.run_rounding = 1;
    int outcome = 0;
    ASSERT_EQ(mip_pre(model_, &st, &o, &red, &outcome), 0);
    EXPECT_EQ(cb_calls, c.calls);
    if (cb_calls) {
      EXPECT_EQ(cb_obj, 1.0);
    }
    if (red) ZQdeleteModel(&red);
    deallocate_poststack(&st);
  }
}

// A reduced model's point reaches the loaded model only when it holds there.
class ReducedRound : public PreRound {
 protected:
  void TearDown() override {
    if (red_) ZQdeleteModel(&red_);
    deallocate_poststack(&st_);
    PreRound::TearDown();
  }
  // max over two knapsack rows; x0 integer on [3, 4] becomes a binary, x3
  // is bounded by a singleton row: the presolve builds a reduced model.
  void presolve(bool quadratic = false) {
    Spec s;
    s.rows = {{2, 3, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 1}};
    s.sense = "LLL";
    s.rhs = {14, 7, 2.5};
    s.lb = {3, 0, 0, 0};
    s.ub = {4, 5, 5, 10};
    s.cost = {5, 4, 3, 1};
    s.types = "IIIC";
    s.objsense = ZQ_MAX;
    ASSERT_EQ(load(s), 0);
    if (quadratic) {
      // The objective gains -x1^2 (diagonal value -2).
      const int r = -1, c = 1;
      const double v = -2.0;
      ASSERT_EQ(ZQloadQCData(model_, 1, &r, &c, &c, &v), 0);
    }
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    const mip_pre_opts o{3070, 0, 1, -1.0};
    int outcome = 0;
    ASSERT_EQ(mip_pre(model_, &st_, &o, &red_, &outcome), 0);
    ASSERT_EQ(outcome, MIPPRE_REDUCED);
  }
  ZQmodel *red_ = nullptr;
  poststack st_{};
};

TEST_F(ReducedRound, FeasiblePointBecomesTheIncumbentWithItsCutoff) {
  presolve();
  pick = [](int, double lb, double) { return lb; };
  ASSERT_EQ(run_round_reduced_model(red_, model_, &st_, -1.0, installing_heuristic), 0);
  const ZQmipsol *s = model_->mipsol;
  ASSERT_EQ(s->MIPstatus, ZQ_STATUS_FEASIBLE);
  const Loaded d = read_loaded(model_);
  const std::vector<double> x(s->mip_x, s->mip_x + d.n);
  EXPECT_EQ(x[0], 3.0);  // the shifted column comes back at its loaded lower bound
  EXPECT_LE(violation(d, x).rows_bounds, 1e-9);
  EXPECT_NEAR(s->mip_obj, objective(d, x), 1e-9);
  double cutoff = 0;
  int use = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cutoff);
  ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use);
  EXPECT_EQ(cutoff, s->mip_obj);
  EXPECT_EQ(use, 2);
}

// With a quadratic objective the point is taken at its whole objective,
// and the cutoff is that value.
TEST_F(ReducedRound, QuadraticObjectiveCountsInTheTakenPointsValue) {
  presolve(true);
  pick = [](int j, double lb, double) { return j == 1 ? lb + 2 : lb; };
  ASSERT_EQ(run_round_reduced_model(red_, model_, &st_, -1.0, installing_heuristic), 0);
  const ZQmipsol *s = model_->mipsol;
  ASSERT_EQ(s->MIPstatus, ZQ_STATUS_FEASIBLE);
  const Loaded d = read_loaded(model_);
  const std::vector<double> x(s->mip_x, s->mip_x + d.n);
  ASSERT_GT(x[1], 0.0);
  EXPECT_NEAR(s->mip_obj, objective(d, x) - x[1] * x[1], 1e-9);
  double cutoff = 0;
  ZQgetModelDouParameter(model_, ZQ_DPARAM_MIP_CUTOFFOBJ, &cutoff);
  EXPECT_EQ(cutoff, s->mip_obj);
}

TEST_F(ReducedRound, PointsThatBreakTheLoadedModelAreNotTaken) {
  struct Case {
    const char *what;
    double (*pick)(int, double, double);
  };
  const Case cases[] = {
      {"a bound exceeded", [](int j, double lb, double ub) { return j == 0 ? ub + 1 : lb; }},
      {"a fractional integer", [](int j, double lb, double) { return j == 0 ? lb + 0.5 : lb; }},
      {"a row broken", [](int, double, double ub) { return ub; }},
  };
  presolve();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ZQmipsol *s = model_->mipsol;
    const int before = s->MIPstatus;
    std::vector<double> x0(s->mip_x, s->mip_x + model_->nvars);
    pick = c.pick;
    red_->mipsol->MIPstatus = 0;
    ASSERT_EQ(run_round_reduced_model(red_, model_, &st_, -1.0, installing_heuristic), 0);
    EXPECT_EQ(s->MIPstatus, before);
    EXPECT_EQ(std::vector<double>(s->mip_x, s->mip_x + model_->nvars), x0);
    int use = -1;
    ZQgetModelIntParameter(model_, ZQ_IPARAM_MIP_USECUTOFFOBJ, &use);
    EXPECT_NE(use, 2);
  }
}

}  // namespace
}  // namespace mippre_test
