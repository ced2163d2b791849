// Successive linear programming for nonlinear models, with or without
// integer columns: a child model holds the first-order expansion of the
// nonlinear rows and objective at a current point and is solved as an LP
// (or a MILP); its point is checked against the true rows, becomes the new
// current point while the violations fall, and is accepted once feasible
// and, for a nonlinear objective, once the expansion agrees with the true
// objective. Stopping rules: the column count as the iteration limit, five
// iterations without improvement, the time limit and the host's callback.
// The model keeps only its solution block (sol, or mipsol for a
// mixed-integer model) with the best accepted point. Values and partials
// come from the model's general evaluation callback (the instruction-list
// interpreter, or a host's evaluator), those of quadratic rows from the
// quadratic data.
#include <algorithm>
#include <cmath>
#include <new>

#include "instruct/instruct.h"
#include "model/model_access.h"
#include "nlp/slp.h"
#include "nlp/slp_state.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kMaxStall = 5;          // iterations without a strict improvement
constexpr double kNoObjective = 1e30;
constexpr double kUnevaluated = 1e30;
constexpr int kPollLocation = 6;
constexpr int kStOptimal = 1, kStBasicOptimal = 2, kStInfeasible = 3, kStFeasible = 5,
              kStNearOptimal = 7, kStLocalOptimal = 8;

struct IterState {
  int iter = 0;
  int stall = 0;
  int best_violated = 0;
  double best_measure = kUnevaluated;
  double best_obj = kNoObjective;
  int last_violated = 0;    // of the last evaluated point
  bool no_point = false;    // the last solve gave no point
  bool accepted = false;    // a feasible point went into the model's block
  bool stop = false;
};

bool has_point_status(int s) {
  return s == kStOptimal || s == kStBasicOptimal || s == kStFeasible || s == kStNearOptimal ||
         s == kStLocalOptimal;
}

bool is_mixed(const ZQmodel *m) {
  if (m->nsets > 0 || m->nsc > 0) return true;
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    if (m->vartype[j] != 'C') return true;
  return false;
}

double time_limit(ZQmodel *m, bool mixed) {
  double lp = -1, mip = -1;
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_TIMLMT, &lp);
  if (!mixed) return lp;
  model_get_dou_param(m, ZQ_DPARAM_MIP_TIMLIM, &mip);
  if (lp > 0 && mip > 0) return std::min(lp, mip);
  if (lp > 0) return lp;
  return mip;
}

void start_point(SlpState &s) {
  ZQmodel *m = s.model;
  s.x0.resize(static_cast<size_t>(s.n));
  for (int j = 0; j < s.n; ++j)
    s.x0[j] = m->var_start ? std::clamp(m->var_start[j], m->lb[j], m->ub[j])
                           : (m->lb[j] + m->ub[j]) / 2;
}

bool better(int sense, double a, double b) {
  if (sense == ZQ_MIN) return a < b;
  if (sense == ZQ_MAX) return a > b;
  return false;
}

// One solve of the child and the counters it adds to the model's block.
int solve_child(SlpState &s) {
  ZQmodel *c = s.child;
  int st = 0;
  if (s.mixed) {
    if (c->mipsol && c->mipsol->mip_x && has_point_status(c->mipsol->MIPstatus))
      ZQloadMIPVarStartPoint(c, c->mipsol->mip_x);
    if (int rc = ZQsolveMIP(c, &st)) return rc;
    accum_mipsol2mipsol(c->mipsol, s.model->mipsol);
    return 0;
  }
  if (int rc = ZQoptimize(c, 0, &st)) return rc;
  accum_sol2sol(c->sol, s.model->sol);
  return 0;
}

// The child's point and objective, when it has one.
const double *child_point(const SlpState &s, double *obj) {
  const ZQmodel *c = s.child;
  if (s.mixed) {
    if (!c->mipsol || !c->mipsol->mip_x || !has_point_status(c->mipsol->MIPstatus)) return nullptr;
    *obj = c->mipsol->mip_obj;
    return c->mipsol->mip_x;
  }
  if (!c->sol || !c->sol->x || !has_point_status(c->sol->model_status)) return nullptr;
  *obj = c->sol->pobj;
  return c->sol->x;
}

int accept_feasible(SlpState &s, IterState &it, double obj, double child_obj) {
  ZQmodel *m = s.model;
  it.accepted = true;
  if (better(m->objsense, obj, it.best_obj)) it.best_obj = obj, it.stall = 0;
  if (s.mixed) {
    if (int rc = load_mipsol2mipsol(s.child->mipsol, m->mipsol, s.n, s.n)) return rc;
    m->mipsol->mip_obj = obj, m->mipsol->mip_bestbound = child_obj;
  } else {
    if (int rc = load_sol2sol(s.child->sol, m->sol, s.n, s.n, s.m, s.m)) return rc;
    m->sol->pobj = obj;
  }
  it.stop = !(s.nonlinear_objective() && !slp_check_optimality(m, child_obj, obj));
  return 0;
}

// Steps 4 to 7 of an iteration: the child's point against the true model.
int judge_point(SlpState &s, IterState &it, double *obj_out, double *measure_out) {
  double obj = 0.0;
  const double *x = child_point(s, &obj);
  it.no_point = !x;
  if (!x) {
    it.last_violated = s.m, *measure_out = kUnevaluated, it.stop = true;
    return 0;
  }
  const double child_obj = obj;
  int v = 0;
  double p = 0.0;
  slp_check_feasible(s, x, &v, &p);
  if (s.nonlinear_objective()) slp_get_objective(s, x, &obj);
  it.last_violated = v, *obj_out = obj, *measure_out = p;
  if (v > 0) {
    const bool progress = v < it.best_violated || p < it.best_measure;
    if (progress) std::copy(x, x + s.n, s.x0.begin());
    else it.stop = true;
    it.best_violated = v, it.best_measure = p;
    return 0;
  }
  return accept_feasible(s, it, obj, child_obj);
}

void log_line(SlpState &s, const IterState &it, double obj, double measure) {
  ZQmodel *m = s.model;
  if (!m->cb_log || m->NLPPam_->nlp_printlevel < 1) return;
  if (it.iter == 1)
    ZQlogmod(m, 1, "%6s  %5s  %16s  %16s  %8s\n", "Iter", "nInf", "Objective", "Pinf(sum)",
             "Time(s)");
  ZQlogmod(m, 1, "%6u  %5u  %16.8e  %16.8e  %8.2f\n", static_cast<unsigned>(it.iter),
           static_cast<unsigned>(it.last_violated), obj, measure, get_time_used(s.start));
}

void set_child_time_limit(SlpState &s, double left) {
  ZQsetModelDouParameter(s.child, s.mixed ? ZQ_DPARAM_MIP_TIMLIM : ZQ_DPARAM_SOLVER_TIMLMT, left);
}

// One iteration; a non-zero code ends the solve.
int iterate(SlpState &s, IterState &it) {
  ++it.iter, ++it.stall;
  const double T = s.time_limit;
  if (T > 0) {
    const double used = get_time_used(s.start);
    if (used > T) return ZQERR_TIME_LIMIT;
    set_child_time_limit(s, T - used);
  }
  if (int rc = solve_child(s)) return rc;
  double obj = 0.0, measure = 0.0;
  if (int rc = judge_point(s, it, &obj, &measure)) return rc;
  if ((s.n > 0 && it.iter >= s.n) || it.stall >= kMaxStall) it.stop = true;
  if (!it.stop)
    if (int rc = slp_modify_model(s)) return rc;
  if (T >= 0 && get_time_used(s.start) >= T) return ZQERR_TIME_LIMIT;
  if (timelapsed(s.model, s.start, kPollLocation, 1, T) < 0) return ZQERR_USER_INTERRUPT;
  log_line(s, it, obj, measure);
  return 0;
}

void set_status(SlpState &s, int st) {
  if (s.mixed) s.model->mipsol->MIPstatus = st;
  else s.model->sol->model_status = s.model->sol->primal_status = st;
}

// The final status: agreement of the expansion with the true objective for
// a nonlinear model with an accepted point (a model judged non-convex ends
// locally optimal at best, also when only its rows are nonlinear),
// infeasible when the last point violated rows or the last solve gave none.
int finish(SlpState &s, const IterState &it) {
  ZQmodel *m = s.model;
  const lt_time now = lt_get_realtime();
  const bool nonlinear = s.nonlinear_objective() || !s.nl_rows.empty();
  const bool child_block = s.child && (s.mixed ? s.child->mipsol != nullptr : s.child->sol != nullptr);
  if (s.mixed) m->mipsol->tot_time = lt_diff_time(&now, &s.start);
  else m->sol->solve_time = lt_diff_time(&now, &s.start);
  if (nonlinear && child_block && it.accepted) {
    double bound = 0.0, obj = 0.0;
    if (s.mixed) bound = m->mipsol->mip_bestbound = s.child->mipsol->mip_obj, obj = m->mipsol->mip_obj;
    else bound = m->sol->dobj = s.child->sol->pobj, obj = m->sol->pobj;
    set_status(s, slp_check_optimality(m, bound, obj) ? (s.convex ? kStOptimal : kStLocalOptimal)
                                                       : kStFeasible);
  }
  if (it.last_violated > 0 || it.no_point) set_status(s, kStInfeasible);
  if (s.mixed) ZQI_DispSolStatsMIP(m);
  else ZQI_DispSolStatsLP(m);
  return s.mixed ? m->mipsol->MIPstatus : m->sol->model_status;
}

int run(SlpState &s, int *status) {
  ZQmodel *m = s.model;
  IterState it;
  int rc = slp_setup_structure(s);
  it.best_violated = static_cast<int>(s.nl_rows.size()) + 1;
  it.best_obj = m->objsense == ZQ_MAX ? -kNoObjective : kNoObjective;
  start_point(s);
  if (!rc) rc = slp_build_child(s);
  if (!rc) rc = s.mixed ? ZQmipallocateSolution(m) : ZQallocateSolution(m);
  if (!rc) {
    if (s.mixed) m->mipsol->sim_iter = m->mipsol->bar_iter = m->mipsol->nlp_iter = 0;
    else m->sol->sim_iter = m->sol->bar_iter = m->sol->nlp_iter = 0;
  }
  while (!rc && !it.stop) rc = iterate(s, it);
  const bool has_block = s.mixed ? m->mipsol != nullptr : m->sol != nullptr;
  const int st = has_block ? finish(s, it) : 0;
  if (status) *status = st;
  return rc;
}

}  // namespace

int slp_solve(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // A model whose nonlinear part a host evaluates keeps its callbacks: the
  // instruction lists built from the linear and quadratic data would lose
  // that part.
  const bool host_nonlinear = model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0;
  if (!model->instr && !host_nonlinear)
    if (int rc = ZQloadData2Inst(model)) return rc;
  if (!model->instr && !(host_nonlinear && model->cb_fde)) return ZQERR_INSTRUCT_NOT_LOADED;
  SlpState s;
  s.model = model;
  s.start = lt_get_realtime();
  s.mixed = is_mixed(model);
  s.time_limit = time_limit(model, s.mixed);
  int rc = 0;
  try {
    rc = run(s, status);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (s.child) ZQdeleteModel(&s.child);
  return rc;
}

extern "C" ZQ_API int ZQoptimizeSLP(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int rc = slp_solve(model, status);
  return rc ? model_fail(model, rc) : 0;
}
