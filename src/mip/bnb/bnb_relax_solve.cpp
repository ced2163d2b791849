// Relaxation solves of the search. Every relaxation (the root and each node)
// goes through bnb_optimizeLP: it checks the iteration and time budgets,
// hands the remaining time to the solver, solves the working model through
// ZQoptimize with the method of the kind of solve (root: MIP_TOPOPT, nodes:
// MIP_REOPT, the dual simplex when free), retries an undecided or doubtful
// answer once with the other simplex method, and reduces the outcome to one
// relaxation status. A node answer whose bound falls below the global bound
// has its point measured against the rows and bounds: a point that misses
// them is solved again by the other method. Continuous bounds the node asks for but the working model
// does not hold yet are pushed when the point violates them, and the
// relaxation is solved again. The solver's own time limit is put back after
// every call, and the iteration totals of the search follow each solve.
#include <cmath>
#include <cstdlib>

#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "mip/entry/mip_state.h"
#include "presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

// Relaxation status of the model status of a finished solve. A numerical
// error is undecided (20): it proves nothing about the node.
int map_model_status(int model_status) {
  switch (model_status) {
    case ZQ_STATUS_OPTIMAL:
    case ZQ_STATUS_LOCAL_OPTIMAL:
      return RLX_OPTIMAL;
    case ZQ_STATUS_BASIC_OPTIMAL:
      return RLX_BASIC_OPTIMAL;
    case ZQ_STATUS_INFEASIBLE:
    case ZQ_STATUS_INFORUNB:
    case ZQ_STATUS_LOCAL_INFEASIBLE:
      return RLX_INFEASIBLE;
    case ZQ_STATUS_UNBOUNDED:
      return RLX_UNBOUNDED;
    case ZQ_STATUS_CUTOFF:
      return RLX_CUTOFF;
    default:
      return RLX_UNDECIDED;
  }
}

int iteration_budget_spent(const bnbdata *bnb) {
  const double total = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  return (bnb->itrlim >= 0 && bnb->itrlim <= total) ||
         (bnb->itrlim_nlp >= 0 && bnb->iter_nlp >= bnb->itrlim_nlp) ||
         (bnb->itrlim_ipm >= 0 && bnb->iter_ipm >= bnb->itrlim_ipm) ||
         (bnb->itrlim_sim >= 0 && bnb->iter_sim >= bnb->itrlim_sim);
}

int first_method(const bnbdata *bnb, int kind) {
  const int rule = kind == 2 ? bnb->topopt : bnb->reopt;
  // The environment may keep the barrier out of every relaxation.
  const ZQenv *env = bnb->model->env;
  if (rule == 3 && env && !env->barrierAllowed) return 2;
  return (rule >= 1 && rule <= 3) ? rule : 2;
}

// Totals of the search after one solve.
void add_iterations(bnbdata *bnb, lt_time t0) {
  const ZQsol *s = bnb->model->sol;
  if (s) {
    bnb->iter_sim += std::fmax(s->sim_iter, 0.0);
    bnb->iter_ipm += std::fmax(s->bar_iter, 0.0);
    bnb->iter_nlp += std::fmax(s->nlp_iter, 0.0);
    bnb->lp_iter_sum += std::fmax(s->sim_iter, 0.0);
    ++bnb->lp_iter_count;
  }
  lt_time now = lt_get_realtime();
  lt_time span = lt_diff_time(&now, &t0);
  bnb->opt_time = lt_add_time(&bnb->opt_time, &span);
  if (lt_get_dsec(span) > lt_get_dsec(bnb->max_lp_time)) bnb->max_lp_time = span;
  bnb_copy_counters(bnb);
}

// Solver settings of one relaxation solve, put back after it: the time
// limit, the LP presolve level of the search (0 for linear models: the
// relaxations differ from each other by a few bounds) and the restart switch
// (warm, from the model's basis).
struct solve_settings {
  double timlmt;
  int prelevel;
  int restart;
  double itrlmt;
};

solve_settings take_settings(const ZQmodel *m) {
  return {m->SolverPam_->solver_timlmt, m->SplexPam_->lp_prelevel, m->SplexPam_->solver_restart,
          m->SplexPam_->lp_itrlmt};
}

void put_settings(ZQmodel *m, const solve_settings &s) {
  m->SolverPam_->solver_timlmt = s.timlmt;
  m->SplexPam_->lp_prelevel = s.prelevel;
  m->SplexPam_->solver_restart = s.restart;
  m->SplexPam_->lp_itrlmt = s.itrlmt;
}

// The simplex iteration limit of one solve: what is left of the search's
// budgets, never above the model's own limit.
void apply_iteration_budget(const bnbdata *bnb, ZQmodel *m) {
  double left = -1;
  const double total = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  if (bnb->itrlim >= 0) left = std::fmax(0.0, bnb->itrlim - total);
  if (bnb->itrlim_sim >= 0) {
    const double s = std::fmax(0.0, bnb->itrlim_sim - bnb->iter_sim);
    left = left < 0 ? s : std::fmin(left, s);
  }
  if (left < 0) return;
  double &lim = m->SplexPam_->lp_itrlmt;
  if (lim < 0 || lim > left) lim = left;
}

// One ZQoptimize call with the remaining time as the solver's limit.
int do_the_opt(bnbdata *bnb, int method, double timlim) {
  ZQmodel *m = bnb->model;
  const solve_settings saved = take_settings(m);
  double *tl = &m->SolverPam_->solver_timlmt;
  if (timlim != -1.0) {
    const double left = timlim - bnb_seconds_since(bnb->start_time);
    if (left <= 0) return ZQERR_TIME_LIMIT;
    *tl = saved.timlmt > 0 ? std::fmin(saved.timlmt, left) : left;
  }
  m->SplexPam_->lp_prelevel = bnb->lp_prelevel;
  apply_iteration_budget(bnb, m);
  // The resident work record follows the tree's bound edits, so the node
  // relaxation re-solves warm from it.
  m->SplexPam_->solver_restart = 0;
  lt_time t0 = lt_get_realtime();
  int st = 0;
  const int rc = ZQoptimize(m, method, &st);
  put_settings(m, saved);
  bnb->opt_type = method;
  if (rc == 0) bnb->coef_changes = bnb->coef_changes2 = 0;
  add_iterations(bnb, t0);
  return rc;
}

// Status of one attempt, with the trust test of an optimal answer.
int judge_attempt(bnbdata *bnb, int rc) {
  if (rc == ZQERR_OUT_OF_MEMORY || rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT ||
      rc == ZQERR_USER_INTERRUPT)
    return rc;
  const ZQsol *s = bnb->model->sol;
  if (rc || !s) return RLX_UNDECIDED;
  bnb->lp_pobj = s->pobj;
  bnb->lp_dobj = s->dobj;
  bnb->lp_infeas = s->pinfeas;
  bnb->lp_dual_infeas = s->dinfeas;
  int st = map_model_status(s->model_status);
  if ((st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) && s->pinfeas > 10 * std::fmax(bnb->feas_tol, 1e-6))
    st = RLX_UNRELIABLE;
  return st;
}

// Dual bound b'y of the last solve: the primal objective less each column's
// reduced cost times the bound it rests on. The bound is marked unusable
// while pooled cuts are active: their rows carry duals the record's rows do
// not know.
void cal_bTy(bnbdata *bnb) {
  const ZQmodel *m = bnb->model;
  const ZQsol *s = m->sol;
  if (!s || !s->dj) {
    bnb->lp_bty_flag = 1;
    return;
  }
  const double sense = bnb_sense(bnb);
  double v = s->pobj;
  for (int j = 0; j < m->nvars; ++j) {
    const double d = s->dj[j];
    if (d == 0.0) continue;
    if (sense * d < 0 && m->ub[j] < 1e30) v -= d * m->ub[j];
    else if (sense * d >= 0 && m->lb[j] > -1e30) v -= d * m->lb[j];
  }
  bnb->lp_bty = v;
  const cutpool *cp = m->mip->cutpool;
  bnb->lp_bty_flag = cp && cp->ncuts > 0 ? 1 : 0;
}

// Largest bound or row violation of the last relaxation point; 0 when the
// point or its slacks are missing.
double point_violation(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  const ZQsol *s = m->sol;
  if (!s || !s->x) return 0.0;
  double v = 0.0;
  for (int j = 0; j < m->nvars; ++j) {
    v = std::fmax(v, m->lb[j] - s->x[j]);
    v = std::fmax(v, s->x[j] - m->ub[j]);
  }
  if (s->slack && m->ncons > 0) v = std::fmax(v, do_slack_feas_prob(s->slack, m));
  return v;
}

// Judges an optimal node answer whose bound drops below the node's inherited
// bound and below the global bound: true when its point does not satisfy the
// model (the node is then solved by the other method). A lower bound alone
// proves nothing here: a node inherits bounds from strong-branching trials
// and cut rounds whose cuts may have left the pool since.
bool node_answer_violates(bnbdata *bnb, double node_bound) {
  const ZQsol *s = bnb->model->sol;
  if (!s || bnb->lp.is_nonlinear) return false;
  const double N = bnb_sense(bnb) * s->pobj;
  const double t = std::fmax(bnb->relopttol + 1e-16, 1e-6);
  const double u = N + t * std::fmax(std::fabs(N), 1e-5);
  if (!(node_bound > u) || !(u < bnb->best_bound)) return false;
  ++bnb->lp_check_count;
  const double V = point_violation(bnb);
  const bool bad = V > 10 * std::fmax(bnb->lp_infeas, bnb->feas_tol);
  bnb->lp_infeas = std::fmax(bnb->lp_infeas, V);
  return bad;
}

// Continuous bounds of the node (lb/ub) that the working model does not hold
// yet and the point violates: pushed to the model. Returns how many.
int check_cont_bounds_cutoff(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  const ZQsol *s = m->sol;
  if (bnb->ip.nint <= 0 || !bnb->lb || !bnb->ub || !s || !s->x) return 0;
  const double tol = bnb->feas_tol;
  int pushed = 0;
  for (int j = 0; j < bnb->lp.n && j < m->nvars; ++j) {
    if (bnb->ip.intmap[j] >= 0 || bnb->lb[j] == bnb->ub[j]) continue;
    const double x = s->x[j];
    if (bnb->lb[j] > m->lb[j] + tol && x < bnb->lb[j] - tol) {
      if (bnb_ZQmodifyLowerBounds(bnb, 1, &j, &bnb->lb[j]) == 0) ++pushed;
    } else if (bnb->ub[j] < m->ub[j] - tol && x > bnb->ub[j] + tol) {
      if (bnb_ZQmodifyUpperBounds(bnb, 1, &j, &bnb->ub[j]) == 0) ++pushed;
    }
  }
  return pushed;
}

bool optimal(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }

// The attempts of one pass: the method is swapped after an undecided or
// doubtful answer, and a second doubtful answer stands.
int solve_attempts(bnbdata *bnb, int kind, double node_bound) {
  ZQmodel *m = bnb->model;
  int method = first_method(bnb, kind);
  int st = RLX_UNDECIDED;
  const bool check = kind == 4 && node_bound > -BNB_INF;
  for (int attempt = 0; attempt < 2;) {
    const double limit = bnb->has_timlim ? bnb->timlim : -1.0;
    st = judge_attempt(bnb, do_the_opt(bnb, method, limit));
    // "Infeasible or unbounded" from the dual simplex is settled by the primal.
    const bool ambiguous = st == RLX_INFEASIBLE && m->sol && m->sol->model_status == ZQ_STATUS_INFORUNB;
    if (ambiguous && attempt == 0) {
      method = 1, ++attempt;
      continue;
    }
    // A point that misses the model is solved again; a second one stands as
    // unreliable (an undecided node would be put back and solved the same way).
    if (check && optimal(st) && node_answer_violates(bnb, node_bound))
      st = attempt == 0 ? RLX_UNDECIDED : RLX_UNRELIABLE;
    if (st != RLX_UNDECIDED && st != RLX_UNRELIABLE) break;
    if (++attempt >= 2) break;
    // A doubtful answer is solved once more from scratch by the other simplex.
    method = method == 1 ? 2 : 1;
    ZQfreeSolverMemory(m);
  }
  return st;
}

}  // namespace

void bnb_optimizeLP(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff) {
  ZQmodel *m = bnb->model;
  if (bnb->stop_flag || m->stop_flag) {
    *status = ZQERR_USER_INTERRUPT;
    return;
  }
  ++bnb->lp_solves;
  ++bnb->own_lp_solves;
  ++bnb->lp_call_count;
  if (m->mipsol) m->mipsol->new_ipsol = kind;
  bnb_copy_counters(bnb);
  if (iteration_budget_spent(bnb)) {
    *status = ZQERR_ITER_LIMIT;
    if (m->mipsol) m->mipsol->new_ipsol = 0;
    return;
  }
  if (bnb->node_lp_method == -1) bnb->node_lp_method = first_method(bnb, kind);
  int st = RLX_UNDECIDED;
  // Each pushed continuous bound is a new box: a few passes at most, since a
  // pushed bound is not pushed again.
  for (int pass = 0; pass < 4; ++pass) {
    st = solve_attempts(bnb, kind, node_bound);
    if (!optimal(st) || check_cont_bounds_cutoff(bnb) == 0) break;
  }
  const bool solved = st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL || st == RLX_CUTOFF || st == RLX_UNRELIABLE;
  if (solved || (st != RLX_INFEASIBLE && st >= 0 && m->sol && bnb->lp_dual_infeas < 1e-4)) cal_bTy(bnb);
  if ((st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) && use_cutoff &&
      (bnb->bnb_status == 3 || bnb->usecutoffobj > 0)) {
    double cut = bnb->cutoff;
    if (bnb->usecutoffobj > 0) cut = std::fmin(cut, bnb_sense(bnb) * bnb->cutoffobj);
    if (bnb_sense(bnb) * m->sol->pobj >= cut) st = RLX_CUTOFF;
  }
  if (m->mipsol) m->mipsol->new_ipsol = 0;
  *status = st;
}
