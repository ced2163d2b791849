// Relaxation solves of the search. Every relaxation (the root and each node)
// goes through bnb_optimizeLP: it checks the iteration and time budgets,
// hands the remaining time to the solver, solves the working model through
// ZQoptimize with the method and settings of the search-start rules
// (bnb_search_start.cpp: top solves by MIP_TOPOPT and the model's shape,
// node solves by MIP_REOPT) and reduces the outcome to one relaxation
// status. Up to three attempts are made: an undecided or doubtful
// answer is retried by the other simplex method (or once by the barrier when
// it is the faster method here). Within an attempt, a simplex solve stopped
// by its cap is finished by the barrier (bnb_relax_caps.cpp); a barrier
// failure on a nonlinear model falls back to the nonlinear method; a
// numerical failure of the simplex is retried with the LP presolve on; a
// doubtful barrier answer is solved again by the primal simplex. An optimal
// answer with a large dual infeasibility is checked by the dual checks
// (bnb_dual_check.cpp) and otherwise solved again without scaling or marked
// unreliable; a cutoff verdict resting on a doubtful dual is re-examined the
// same way. A node answer whose bound falls below the global bound has its
// point measured against the loaded bounds and the rows: a point that
// misses them is solved again, once by the same method without scaling,
// then by the other method. Continuous bounds the node asks for but
// the working model does not hold yet are pushed when the point violates
// them, and the relaxation is solved again in a pass of its own: counted,
// under a fresh iteration budget and caps, and closed with its own
// infeasibilities and dual bound. A node answer below the global
// bound is solved once more by the same method without scaling and is then
// unreliable; pooled cuts a node's point violates are switched on and the
// node solved again. A concurrent mode makes one barrier-led solve. The
// limits, tolerances and method choices of the call's solves live in the
// call's settings record, handed to each solve for its length, so the
// working model's parameters stay as the host set them; the iteration
// totals of the search follow each solve. The call that makes the search's
// first (measuring) solve sets the reference time and work from the whole
// call; later simplex solves raise the longest solve time. The relaxation
// time of the search and of its solution block grows by each call's length;
// a call whose attempt finds no time left returns 2017 there, uncounted,
// with the last solve's figures and dual bound left as they were.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "mip/bnb/bnb_dual_check.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_relax_call.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

// Wall time from `from` to now.
lt_time elapsed_since(lt_time from) {
  lt_time now = lt_get_realtime();
  return lt_diff_time(&now, &from);
}

// Relaxation status of the model status of a finished solve. A solve that
// ended in a numerical error counts as infeasible, as a local
// infeasibility does: both mark the search's answer as a local one.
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
    case ZQ_STATUS_NUMERICAL_ERROR:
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

// Status 60 (or 40) when the method rules of the search cannot solve this
// relaxation, else 0.
int unusable_method(const bnbdata *bnb, int M) {
  const lpdata &lp = bnb->lp;
  const bool cones = lp.ncone > 0 || lp.nposd > 0 || lp.nconemem > 0 || lp.nposdmem > 0;
  const int top = bnb->topopt, re = bnb->reopt;
  if (M == 4 && top != 0 && top != 4)
    return top == 3 && (lp.nqc > 0 || cones) ? RLX_NOT_CONVEX : RLX_UNUSABLE;
  if (lp.is_nonlinear) {
    if (top == 1 || top == 2) return RLX_UNUSABLE;
    if (cones && top != 0 && top != 3) return RLX_UNUSABLE;
    if ((re == 1 || re == 2) && !(!cones && bnb_is_top_solve(bnb))) return RLX_UNUSABLE;
    if (re != 0 && re != 1 && re != 2 && re != 3 && cones) return RLX_UNUSABLE;
  } else if (cones) {
    if (top != 0 && top != 3) return RLX_UNUSABLE;
    if (re != 0 && re != 3) return RLX_UNUSABLE;
  }
  return 0;
}

// Method that finished a solve handed to the solver as `method`: a
// concurrent solve names its finisher in the solution block.
int finishing_method(const bnbdata *bnb, const relax_call &c, int method) {
  const ZQsol *s = bnb->model->sol;
  if (c.settings.concurrent_optmode > 0 && s && s->method >= 2 && s->method <= 5)
    return s->method - 1;
  return method;
}

// Totals of the search after one solve. The longest solve time is the
// simplex's: the caps bound later simplex attempts by it, and a barrier or
// nonlinear solve (the re-solve of a capped simplex sets its own reference)
// says nothing about how long a simplex takes here. The relaxation time is
// the calls' (add_call_time), not the solves'.
void add_iterations(bnbdata *bnb, lt_time t0, int method) {
  const ZQsol *s = bnb->model->sol;
  if (s) {
    bnb->iter_sim += std::fmax(s->sim_iter, 0.0);
    bnb->iter_ipm += std::fmax(s->bar_iter, 0.0);
    bnb->iter_nlp += std::fmax(s->nlp_iter, 0.0);
    bnb->lp_iter_sum += std::fmax(s->sim_iter, 0.0);
    ++bnb->lp_iter_count;
  }
  const lt_time span = elapsed_since(t0);
  if ((method == 1 || method == 2) && lt_get_dsec(span) > lt_get_dsec(bnb->max_lp_time))
    bnb->max_lp_time = span;
  bnb_copy_counters(bnb);
}

// The simplex and barrier iteration limits of one solve: what is left of
// the search's budgets, never above the limit already in force.
void apply_iteration_budget(const bnbdata *bnb, relax_call &c) {
  const double total = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  const double all = bnb->itrlim >= 0 ? std::fmax(0.0, bnb->itrlim - total) : -1;
  const auto least = [all](double limit, double done) {
    if (limit < 0) return all;
    const double s = std::fmax(0.0, limit - done);
    return all < 0 ? s : std::fmin(all, s);
  };
  if (const double ipm = least(bnb->itrlim_ipm, bnb->iter_ipm); ipm >= 0) {
    const int cap = c.settings.ipm_max_iterations != kRunKeep ? c.settings.ipm_max_iterations
                                                              : run_ipm_max_iterations(bnb->model);
    if (cap < 0 || cap > ipm)
      c.settings.ipm_max_iterations = static_cast<int>(std::fmin(ipm, 2147483647.0));
  }
  const double left = least(bnb->itrlim_sim, bnb->iter_sim);
  if (left < 0) return;
  const double lim = relax_itrlmt(bnb, c);
  if (lim < 0 || lim > left) c.settings.lp_itrlmt = left;
}

// The barrier's iteration cap of a call: the rest of the search's budget
// (at most 1000 unless both it and the cap in force are small), else 1000.
void set_barrier_budget(const bnbdata *bnb, relax_call &c) {
  if (bnb->itrlim < 0) {
    c.settings.ipm_max_iterations = 1000;
    return;
  }
  const double total = bnb->iter_sim + bnb->iter_ipm + bnb->iter_nlp;
  const int B = static_cast<int>(std::fmin(std::fmax(0.0, bnb->itrlim - total), 2147483647.0));
  const int cap = run_ipm_max_iterations(bnb->model);
  c.settings.ipm_max_iterations = B <= 100 && cap <= 100 ? B : std::min(B, 1000);
}

// One ZQoptimize call under the call's settings. With apply_time the
// solver's time limit becomes the time left to timlim (2017 at once when
// none is left); otherwise the limit already set stands. The iteration
// budget always applies. The cold-start request (SOLVER_RESTART) is the
// one switch written on the model: the LP route consumes it at the start of
// its solve, and it is 0 again after every solve. The solve's start is
// `start` when the caller has just marked it, else read here; the time left
// counts from it too.
int do_the_opt(bnbdata *bnb, relax_call &c, int method, int apply_time, double timlim,
               const lt_time *start = nullptr) {
  ZQmodel *m = bnb->model;
  const lt_time t0 = start ? *start : lt_get_realtime();
  if (apply_time && timlim != -1.0) {
    const double left = timlim - lt_get_dsec(lt_diff_time(&t0, &bnb->start_time));
    if (left <= 0) return ZQERR_TIME_LIMIT;
    c.settings.solver_timlmt = left;
  }
  const std::optional<double> itr = c.settings.lp_itrlmt;
  apply_iteration_budget(bnb, c);
  int st = 0;
  int rc;
  {
    const run_settings_scope scope(m, c.settings);
    rc = ZQoptimize(m, method, &st);
  }
  m->SplexPam_->solver_restart = 0;
  c.settings.lp_itrlmt = itr;
  bnb->opt_type = method;
  if (rc == 0) bnb->coef_changes = bnb->coef_changes2 = 0;
  add_iterations(bnb, t0, finishing_method(bnb, c, method));
  return rc;
}

// Largest bound or row violation of the last relaxation point, measured as
// an incumbent's is: against the bounds the search loaded and the row
// activities recomputed from the point (the solver's own slacks would
// agree with a point that misses its rows). 0 when the point is missing.
double point_violation(bnbdata *bnb) {
  const ZQsol *s = bnb->model->sol;
  if (!s || !s->x) return 0.0;
  return bnb_point_violation(bnb, s->x, nullptr);
}

// Pooled cuts the last point violates are switched back on; true when any.
bool relax_reactivate_cuts(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  if (!m->sol || !m->sol->x || !m->mip->cutpool || cp_num_cuts(m) == 0) return false;
  cut_ctx ctx;
  const int node = bnb->cur_node;
  cut_ctx_init(&ctx, bnb, node >= 0 ? bnb->pool.nodes[node].depth : 0);
  const int len = 2 * bnb->lp.n;
  std::vector<int> list(static_cast<size_t>(len) + 1);
  int err = 0;
  const double tol = std::fmin(std::fmax(1e-7, bnb->feas_tol), 1e-5);
  return bnb_check_cuts_vio(&ctx, m->sol->x, &err, list.data(), len, tol) && err == 0;
}

}  // namespace

// Consistency check of an optimal first answer of a node whose bound drops
// below the bound the node inherited. A point that misses the model is
// undecided; otherwise violated pooled cuts are switched back on and the
// same method solves again. A bound below the global bound is solved once
// more by the same method without scaling (the bound-retry mark); when it
// comes back below again, it is undecided at level 0 and unreliable (50)
// above, unless the point missed the model (undecided: the next attempt
// takes the other method). Returns the status that stands.
int relax_consistency_check(bnbdata *bnb, relax_call &c, int st) {
  const ZQsol *s = bnb->model->sol;
  if (!s) return st;
  const double N = bnb_local_bound_obj(bnb, bnb_sense(bnb) * s->pobj), G = bnb->best_bound;
  const double t = std::fmax(bnb->relopttol + 1e-16, 1e-6);
  const double u = N + t * std::fmax(std::fabs(N), 1e-5);
  if (!(c.node_bound > u)) return st;
  double V = 0;
  const bool measured = u < G;
  if (measured) V = point_violation(bnb);
  if (measured && V > 10 * std::fmax(bnb->lp_infeas, bnb->feas_tol)) {
    bnb->lp_infeas = V;
    st = RLX_UNDECIDED;
  } else {
    if (c.cut_list && relax_reactivate_cuts(bnb)) c.cuts_reactivated = true;
    if (measured) bnb->lp_infeas = V;
  }
  c.checked = 1;
  // A bound below the global one is judged also for a point that missed
  // the model: the first time it is solved again unscaled.
  if (G > N + std::fmax(std::fabs(N), 1e-5) * t) {
    if (c.level == 0) {
      c.retry_mark = 1;
      return RLX_UNDECIDED;
    }
    if (!c.retry_mark) {
      c.retry_mark = 1;
      return RLX_UNDECIDED;
    }
    return st == RLX_UNDECIDED ? st : RLX_UNRELIABLE;
  }
  return st;
}

namespace {

// Continuous bounds of the node (lb/ub) that the working model does not hold
// yet and the point violates: pushed to the model. Returns how many.
int check_cont_bounds_cutoff(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  const ZQsol *s = m->sol;
  if (bnb->ip.nint <= 0 || !bnb->lb || !bnb->ub || !s || !s->x) return 0;
  const double tol = bnb->feas_tol;
  int pushed = 0;
  // Runs after every optimal solve: the arrays are read once, not again per
  // column (a bound push changes the model's bounds, none of these).
  const int n = std::min(bnb->lp.n, m->nvars);
  const int *intmap = bnb->ip.intmap;
  double *lb = bnb->lb, *ub = bnb->ub;
  for (int j = 0; j < n; ++j) {
    if (intmap[j] >= 0 || lb[j] == ub[j]) continue;
    const double x = s->x[j];
    if (lb[j] > m->lb[j] + tol && x < lb[j] - tol) {
      if (bnb_ZQmodifyLowerBounds(bnb, 1, &j, &lb[j]) == 0) ++pushed;
    } else if (ub[j] < m->ub[j] - tol && x > ub[j] + tol) {
      if (bnb_ZQmodifyUpperBounds(bnb, 1, &j, &ub[j]) == 0) ++pushed;
    }
  }
  return pushed;
}

bool optimal(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }

// ---- One attempt ------------------------------------------------------------

// Cutoff of the attempt: the incumbent's (or the cutoff objective's) value,
// handed to the solver as a value only; the verdict is taken from the answer.
void set_cutoff(bnbdata *bnb, relax_call &c) {
  const double s = bnb_sense(bnb);
  c.settings.solver_usecutoffval = 0;
  c.cutoff_val = BNB_INF * s;
  c.cutoff_active = false;
  if (c.use_cutoff && (bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj > 0)) {
    c.cutoff_val = s * bnb->cutoff;
    if (bnb->usecutoffobj > 0) c.cutoff_val = s * std::fmin(s * bnb->cutoffobj, bnb->cutoff);
    c.settings.solver_cutoffval = c.cutoff_val;
    c.cutoff_active = true;
  }
}

// Deadline of the attempt, from the time `now`; false when no time is left.
bool set_deadline(bnbdata *bnb, relax_call &c, const lt_time &now) {
  const double elapsed = lt_get_dsec(lt_diff_time(&now, &bnb->start_time));
  double deadline = c.timlim;
  const ZQmipsol *ms = bnb->model->mipsol;
  if (ms && ms->aopt_time_to_stop >= 0 && (deadline == -1.0 || deadline > ms->aopt_time_to_stop)) {
    const double d = elapsed + std::fmax(ms->aopt_time_to_stop, 0.0);
    deadline = deadline == -1.0 ? d : std::fmin(d, deadline);
  }
  c.time_left = deadline == -1.0 ? -1.0 : deadline - elapsed;
  if (deadline != -1.0 && c.time_left <= 0) return false;
  c.settings.solver_timlmt = c.time_left;
  return true;
}

// Reference of the search from its measuring solve.
void record_reference(bnbdata *bnb, const relax_call &c) {
  const ZQsol *s = bnb->model->sol;
  if (!s) return;
  if (c.method == 3) bnb->ref_iter_sim = -1, bnb->ref_iter_ipm = static_cast<int>(s->bar_iter);
  else bnb->ref_iter_sim = static_cast<int>(std::fmax(s->sim_iter, 0.0));
  bnb->ref_iter_nlp = static_cast<int>(std::fmax(s->nlp_iter, 0.0));
}

// Where a solve starts: the clock and the search's iteration totals.
struct solve_mark {
  lt_time t;
  double sim, ipm, nlp;
};

solve_mark mark_solve(const bnbdata *bnb, lt_time now) {
  return {now, bnb->iter_sim, bnb->iter_ipm, bnb->iter_nlp};
}

// The reference follows the solve since the mark: its weighted work in work
// mode, else its duration. True when the reference grew.
bool raise_reference(bnbdata *bnb, relax_call &c, const solve_mark &from) {
  if ((bnb->general_mode & 0x2) != 0) {
    const double w = relax_weighted_work(bnb, from.sim, from.ipm, from.nlp);
    const bool grew = w > bnb->ref_work;
    bnb->ref_work = std::fmax(bnb->ref_work, w);
    c.ref_work_set = true;
    return grew;
  }
  const lt_time span = elapsed_since(from.t);
  const bool grew = lt_get_dsec(span) > lt_get_dsec(bnb->max_lp_time);
  bnb->max_lp_time = lt_max_time(bnb->max_lp_time, span);
  c.ref_time_set = true;
  return grew;
}

// The solve of an attempt stopped by a cap is solved again once: by the
// barrier when it was measured faster, else cold by the node method. A
// first attempt that was capped and finished on a grown model (more rows
// than when the reference was taken) refreshes the reference instead.
int resolve_after_cap(bnbdata *bnb, relax_call &c, int rc, int attempt, const solve_mark &solve) {
  ZQmodel *m = bnb->model;
  const bool budget = iteration_budget_spent(bnb);
  if (rc == ZQERR_ITER_LIMIT && c.cap_kind != 0 && !budget) {
    c.settings.lp_itrlmt = c.itr_set;
    if (c.cap_kind != 3) {
      rc = ZQERR_TIME_LIMIT;
      if (c.cap_kind == 4) c.switch_mark = 1;
      else if (c.cap_kind == 1 || c.cap_kind == 2) {
        bnb->node_lp_method = 3, c.switch_mark = 2;
        if (!bnb->fp_active)
          bnb->ref_iter_sim = bnb->ref_iter_sim > 9999 || c.cap_kind == 1
                                  ? bnb->ref_iter_sim + 5000
                                  : 2 * bnb->ref_iter_sim + 500;
      }
    }
  }
  // Only a re-solve or a raised reference needs the time left here; without
  // either the caller's own deadline test, which follows at once, decides.
  if (c.switch_mark && c.timlim != -1.0 && c.timlim - bnb_seconds_since(bnb->start_time) <= 0)
    return ZQERR_TIME_LIMIT;
  if (rc == ZQERR_TIME_LIMIT && c.switch_mark) {
    if ((c.switch_mark == 2 && c.barrier_avail) || bnb->node_lp_method == 3) {
      // A barrier answer: the simplex-only judging (the consistency check)
      // does not apply to it.
      c.method = 3, c.barrier_switch = 1;
    } else {
      c.method = bnb->node_lp_method >= 1 && bnb->node_lp_method <= 3 ? bnb->node_lp_method : 2;
      m->SplexPam_->solver_restart = 1;
    }
    const solve_mark again = mark_solve(bnb, lt_get_realtime());
    rc = do_the_opt(bnb, c, c.method, 1, c.timlim, &again.t);
    bnb->nrows_root = c.rows;
    raise_reference(bnb, c, again);
  } else if (c.rows > bnb->nrows_root && c.switch_mark && attempt == 0 &&
             bnb->start_state != START_INSTALLED) {
    if (raise_reference(bnb, c, solve)) bnb->nrows_root = c.rows;
  }
  return rc;
}

// A barrier (or nonlinear) answer on a nonlinear model that failed for
// numerical reasons or non-convexity is solved by the nonlinear method when
// the settings allow it. Returns the result that stands; *status_out is set
// (40 or 20) when a root call must end without a switch.
int nonlinear_fallback(bnbdata *bnb, relax_call &c, int rc, int *status_out) {
  ZQmodel *m = bnb->model;
  if (c.method != 3 || !bnb->lp.is_nonlinear ||
      (rc != ZQERR_NUMERIC_INSTABILITY && rc != ZQERR_NOT_CONVEX))
    return rc;
  const bool allowed = m->NLPPam_ && m->NLPPam_->nlp_ipm2grg;
  const int top = bnb->topopt, re = bnb->reopt;
  const bool sw =
      allowed && ((top == 3 && re == 0) || (top == 0 && c.kind == 2) ||
                  (re == 0 && (bnb->lp.nlp_convex != 1 || rc == ZQERR_NOT_CONVEX || top == 4)));
  if (sw && c.measuring) bnb->lp.nlp_convex = 0;
  if (bnb->printlevel >= 1 && c.kind == 2 && rc == ZQERR_NOT_CONVEX) {
    bnb_cb_log(bnb, "\nBarrier method found top/root relaxation not convex.  \n\n\n");
    if (sw) bnb_cb_log(bnb, "Switching to general NLP method \n\n\n");
  }
  if (sw) {
    c.method = 4;
    return do_the_opt(bnb, c, 4, 1, c.timlim);
  }
  if (c.kind == 2) *status_out = rc == ZQERR_NOT_CONVEX ? RLX_NOT_CONVEX : RLX_UNDECIDED;
  return rc;
}

// A simplex solve that stopped for numerical reasons is tried once more with
// the LP presolve on (it often removes the troublesome part).
int presolve_retry(bnbdata *bnb, relax_call &c, int rc) {
  if (rc != ZQERR_NUMERIC_INSTABILITY || c.settings.lp_prelevel != 0 ||
      (c.method != 1 && c.method != 2))
    return rc;
  c.settings.lp_prelevel = 126;
  rc = do_the_opt(bnb, c, c.method, 0, c.timlim);
  c.settings.lp_prelevel = 0;
  return rc;
}

// Reads the infeasibilities of the last solve (100 each when there is none).
void read_infeasibilities(bnbdata *bnb) {
  const ZQsol *s = bnb->model->sol;
  if (!s) {
    bnb->lp_infeas = bnb->lp_dual_infeas = 100;
    return;
  }
  bnb->lp_pobj = s->pobj, bnb->lp_dobj = s->dobj;
  bnb->lp_infeas = s->pinfeas, bnb->lp_dual_infeas = s->dinfeas;
}

int model_status(const bnbdata *bnb) {
  const ZQsol *s = bnb->model->sol;
  return s ? s->model_status : ZQ_STATUS_UNLOADED;
}

// A barrier answer that looks optimal but is primal infeasible, or a failed
// barrier solve, is solved again by the primal simplex within half the time.
int barrier_repair(bnbdata *bnb, relax_call &c, int rc) {
  if (c.method != 3 && c.method != 4) return rc;
  int Q = model_status(bnb);
  const double s = bnb_sense(bnb), bb = bnb->best_bound;
  const double obj = bnb->model->sol ? bnb->model->sol->pobj : 0.0;
  if (Q == ZQ_STATUS_BASIC_OPTIMAL && bnb->lp_infeas > 1e-6 &&
      (s * obj < bb - (std::fabs(bb) + 1) * 1e-8 || c.kind == 4))
    Q = ZQ_STATUS_UNKNOWN;
  if (bnb->lp.is_nonlinear || c.method != 3 ||
      (Q != ZQ_STATUS_UNKNOWN && rc != ZQERR_NUMERIC_INSTABILITY))
    return rc;
  const double half = c.timlim == -1.0 ? -1.0
                                       : bnb_seconds_since(bnb->start_time) +
                                             (c.timlim - bnb_seconds_since(bnb->start_time)) / 2;
  c.method = 1;
  rc = do_the_opt(bnb, c, 1, 1, half);
  if (rc == ZQERR_TIME_LIMIT) rc = 0;
  read_infeasibilities(bnb);
  return rc;
}

// Trust check of an optimal simplex answer. Dual infeasibilities that the
// dual checks explain away are repaired; an answer still doubtful is
// unreliable (50) once the search has a bound, else solved again from
// scratch without scaling. Returns 1 when the answer is unusable.
int check_feas(bnbdata *bnb, relax_call &c, int *rc) {
  c.dual_repaired = false;
  const int Q = model_status(bnb);
  if ((Q != ZQ_STATUS_OPTIMAL && Q != ZQ_STATUS_BASIC_OPTIMAL) || c.method == 3 || c.method == 4)
    return 0;
  const double tol = std::fmax(bnb->feas_tol, bnb->lp_opttol);
  const bool dual_doubt = bnb->lp_dual_infeas > tol && bnb->feas_tol >= bnb->lp_infeas;
  double D = 0, H = 0;
  if (bnb->lp_flag2 > 1) {
    if (dual_doubt && make_dual_feas(bnb, &D, &H, 0, 0)) c.dual_repaired = true;
    return 0;
  }
  if (dual_doubt) {
    const double r = cal_rel_dual_feas(bnb);
    if (r <= bnb->lp_opttol) {
      bnb->lp_dual_infeas = r, c.dual_repaired = true;
      return 0;
    }
    if (make_dual_feas(bnb, &D, &H, 0, 0)) {
      c.dual_repaired = true;
      return 0;
    }
  }
  const bool doubtful = bnb->lp_dual_infeas > 10 * std::fmax(bnb->lp_opttol, bnb->feas_tol) ||
                        bnb->lp_infeas > 10 * bnb->feas_tol;
  if (!doubtful) return 0;
  c.checked = 1;
  if (bnb->best_bound > -BNB_INF && c.level != 0) return 1;
  const int scale = c.settings.lp_scale;
  c.settings.lp_scale = 0;
  ZQfreeSolverMemory(bnb->model);
  const double elapsed = bnb_seconds_since(bnb->start_time);
  const double half = c.timlim == -1.0 ? -1.0 : elapsed + (c.timlim - elapsed) / 2;
  const int r = do_the_opt(bnb, c, c.method, 1, half);
  *rc = r == ZQERR_TIME_LIMIT ? 0 : r;
  c.settings.lp_scale = scale;
  read_infeasibilities(bnb);
  return 0;
}

}  // namespace

// Relaxation status of a solve result and the model status.
int relax_map_result(bnbdata *bnb, const relax_call &c, int rc) {
  if (rc == ZQERR_OUT_OF_MEMORY || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT) return rc;
  if (rc == ZQERR_ITER_LIMIT)
    return c.cap_kind != 3 && !iteration_budget_spent(bnb) ? RLX_UNDECIDED : rc;
  if (rc) return RLX_UNDECIDED;
  const int Q = model_status(bnb);
  if (Q == ZQ_STATUS_FEASIBLE && (!bnb->lp.is_nonlinear || bnb->lp.nlp_convex == 1))
    return RLX_UNDECIDED;
  // A local optimum (or a feasible point of a nonconvex model) proves no
  // bound, and a local infeasibility or a numerical error no infeasibility:
  // the search's closing status says its answer is a local one.
  if ((Q == ZQ_STATUS_LOCAL_OPTIMAL || Q == ZQ_STATUS_FEASIBLE || Q == ZQ_STATUS_LOCAL_INFEASIBLE ||
       Q == ZQ_STATUS_NUMERICAL_ERROR) &&
      bnb->model->mipsol)
    bnb->model->mipsol->local_opt = 1;
  int st = map_model_status(Q == ZQ_STATUS_FEASIBLE ? ZQ_STATUS_OPTIMAL : Q);
  if ((st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL) && c.cutoff_active) {
    const double s = bnb_sense(bnb);
    if (s * bnb->model->sol->pobj >= s * c.cutoff_val) st = RLX_CUTOFF;
  }
  return st;
}

namespace {

// A cutoff verdict with a large dual infeasibility: confirmed by the dual
// checks, else unreliable (primal simplex) or retried without the cutoff
// value (dual simplex, whose verdict rests on its dual bound).
int recheck_cutoff(bnbdata *bnb, relax_call &c) {
  const lpdata &lp = bnb->lp;
  const double mag = std::fmax(1.0, std::sqrt((lp.obj_cmax + lp.obj_clast) / 2));
  const double di = bnb->lp_dual_infeas;
  if ((di <= 1e-6 && di <= mag * bnb->feas_tol) || c.method == 3) return RLX_CUTOFF;
  const double tol = std::fmax(bnb->feas_tol, bnb->lp_opttol);
  if (di > tol && bnb->feas_tol >= bnb->lp_infeas) {
    const double r = cal_rel_dual_feas(bnb);
    if (r <= bnb->lp_opttol) {
      bnb->lp_dual_infeas = r, c.dual_repaired = true;
      return RLX_CUTOFF;
    }
  }
  double D = 0, H = 0;
  if (make_dual_feas(bnb, &D, &H, c.cutoff_active, c.cutoff_val)) {
    c.dual_repaired = true;
    return RLX_CUTOFF;
  }
  if (c.method != 2) return RLX_UNRELIABLE;
  c.settings.solver_usecutoffval = 0;
  return RLX_UNDECIDED;
}

// Concurrent mode of an attempt (0 none): only on the first attempt of a
// linear model while the barrier is available.
int concurrent_mode(const bnbdata *bnb, const relax_call &c, int attempt) {
  const ZQmodel *m = bnb->model;
  if (attempt != 0 || bnb->lp.is_nonlinear || !c.barrier_avail) return 0;
  if (!(m->SplexPam_->ipm_num_threads < 2 || c.barrier_switch == 0)) return 0;
  const int top = bnb->concurrent_topoptmode, re = bnb->concurrent_reoptmode;
  int mode = 0;
  if (c.measuring) {
    if (top > 0 && (c.kind == 2 || re > 0)) mode = top;
  } else if (re > 0) {
    mode = re;
  } else if (top > 0 && c.method == 3 && c.kind == 2) {
    mode = top;
  }
  if (mode == 1 && !(bnb->lp.m > 500 && omp_get_num_procs() >= 2)) mode = 0;
  return mode;
}

// The concurrent solve: one barrier-led solve with the solver's own race
// switched on; the method that finished becomes the attempt's method.
int concurrent_solve(bnbdata *bnb, relax_call &c, int mode) {
  ZQmodel *m = bnb->model;
  c.settings.concurrent_optmode = mode;
  c.method = 3;
  c.settings.solver_timlmt = c.time_left;
  c.switch_mark = 0;
  if (c.cap_kind != 0) c.settings.lp_itrlmt = c.itr_set, c.cap_kind = 0;
  c.barrier_avail = false;
  const int rc = do_the_opt(bnb, c, 3, 0, c.timlim);
  c.settings.concurrent_optmode = 0;
  if (m->sol && m->sol->method >= 2 && m->sol->method <= 5) c.method = m->sol->method - 1;
  return rc;
}

// A solve stopped by the MIP iteration budget under a cap gets one more
// primal simplex solve with the feasibility tolerance widened to the
// integrality tolerance.
int budget_retry(bnbdata *bnb, relax_call &c, int rc) {
  if (rc != ZQERR_ITER_LIMIT || (c.cap_kind != 1 && c.cap_kind != 2 && c.cap_kind != 4)) return rc;
  const std::optional<double> feastol = c.settings.solver_feastol;
  const double in_force = feastol ? *feastol : run_solver_feastol(bnb->model);
  c.settings.solver_feastol = std::fmax(in_force, bnb->inttol);
  c.method = 1;
  rc = do_the_opt(bnb, c, 1, 1, c.timlim);
  c.settings.solver_feastol = feastol;
  read_infeasibilities(bnb);
  return rc;
}

// Method of an attempt on a nonlinear model without cones or semidefinite
// blocks. Terms only the host's evaluator values (nonlinear rows or
// objective columns) are for the local nonlinear solver alone, also beside
// quadratic data (the barrier would solve the quadratic part and drop the
// evaluator's terms), and so is a quadratic model asked for a simplex (a
// retry after the barrier): the attempt solves the node's bounds by it. Its
// answer on a model not marked convex is a local one, and the search's
// closing status says so.
int nonlinear_attempt_method(const bnbdata *bnb, int method) {
  const ZQmodel *m = bnb->model;
  if (!bnb->lp.is_nonlinear || m->ncone_nnz > 0 || m->nPOSD > 0) return method;
  if (m->nnlp_nnz + m->nnlp_obj_nnz > 0) return 4;
  if (m->nqc_nnz == 0) return method;
  return method == 1 || method == 2 ? 4 : method;
}

// Solves one attempt: deadline, method and settings, cutoff, caps, the solve
// and its repairs. Returns the relaxation status, or 0 to go on with the
// judging of rc.
int run_attempt(bnbdata *bnb, relax_call &c, int attempt, int *rc_out) {
  // One reading serves the deadline and the solve's mark: what runs between
  // them only chooses the method and its settings.
  const lt_time now = lt_get_realtime();
  if (!set_deadline(bnb, c, now)) {
    c.deadline_return = true;
    return ZQERR_TIME_LIMIT;
  }
  const std::optional<double> timlmt = c.settings.solver_timlmt;
  int method = c.rule_method == 4 ? c.alt_method : c.rule_method, not_top = 0;
  init_optimizeLP(bnb, c.settings, c.dual_switch, c.barrier_switch, 0, &method, &not_top,
                  c.rule_method == 4 ? 0 : c.retry_mark);
  method = nonlinear_attempt_method(bnb, method);
  c.method = method;
  set_cutoff(bnb, c);
  relax_apply_caps(bnb, c, attempt);
  c.measuring = bnb->node_lp_method == -1;
  if (c.measuring) bnb->node_lp_method = c.method, c.measuring_call = true;
  const int orient = c.settings.prob_to_solve;
  if (c.method == 3 && !bnb->lp.is_nonlinear && c.measuring && 10 * bnb->lp.n < bnb->lp.m &&
      bnb->lp.n <= 1000)
    c.settings.prob_to_solve = 2;
  int rc;
  if (const int mode = concurrent_mode(bnb, c, attempt)) {
    c.concurrent = true;
    rc = concurrent_solve(bnb, c, mode);
    c.settings.prob_to_solve = orient;
    if (c.measuring) record_reference(bnb, c);
    c.settings.solver_timlmt = timlmt;
  } else {
    if (c.method == 3) c.barrier_avail = false;
    const solve_mark solve = mark_solve(bnb, now);
    rc = do_the_opt(bnb, c, c.method, 0, c.timlim, &solve.t);
    c.settings.prob_to_solve = orient;
    if (c.measuring) record_reference(bnb, c);
    c.settings.solver_timlmt = timlmt;
    rc = resolve_after_cap(bnb, c, rc, attempt, solve);
  }
  c.settings.lp_itrlmt = c.itr_set;
  if (c.method == 3) c.barrier_avail = false;
  if (c.timlim != -1.0 && c.timlim - bnb_seconds_since(bnb->start_time) <= 0)
    return ZQERR_TIME_LIMIT;
  if (rc == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  int st = 0;
  rc = nonlinear_fallback(bnb, c, rc, &st);
  if (st) return st;
  rc = presolve_retry(bnb, c, rc);
  if (rc == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  read_infeasibilities(bnb);
  rc = barrier_repair(bnb, c, rc);
  rc = budget_retry(bnb, c, rc);
  if (rc == 0 && check_feas(bnb, c, &rc)) return RLX_UNRELIABLE;
  if (rc == ZQERR_USER_INTERRUPT) return ZQERR_USER_INTERRUPT;
  *rc_out = rc;
  return 0;
}

// Switches of the next attempt: the barrier once when it is still available,
// the rules did not choose it and the node method favours it, else the other
// simplex method (cold, unless the attempt just made was a barrier one).
void next_method(bnbdata *bnb, relax_call &c, int attempt) {
  const int was = c.method;
  const bool to_barrier =
      c.barrier_avail && !c.barrier_chosen &&
      ((attempt == 0 && bnb->node_lp_method == 3) || (attempt == 1 && bnb->node_lp_method != 3));
  if (to_barrier) {
    c.barrier_switch = 1;
    return;
  }
  c.dual_switch = 1 - c.dual_switch;
  c.barrier_switch = 0;
  if (was != 3) bnb->start_state = START_NONE;
}

}  // namespace

// The optimal first simplex answer of a linear node, not solved under the
// caller's iteration limit, is judged by the consistency check, also when
// the dual checks repaired its dual infeasibility.
bool relax_wants_consistency_check(const bnbdata *bnb, const relax_call &c, int attempt, int st) {
  return c.check && attempt == 0 && !bnb->lp.is_nonlinear && c.cap_kind != 3 &&
         c.barrier_switch == 0 && optimal(st);
}

namespace {

// The attempts of one pass (at most three counted ones). An undecided or
// doubtful answer is retried with another method; a bound retry or switched
// on cuts repeat the attempt with the same method without counting it.
int solve_attempts(bnbdata *bnb, relax_call &c) {
  int st = RLX_UNDECIDED;
  int repeats = 0;  // uncounted repeats (bound retry, reactivated cuts)
  for (int attempt = 0; attempt < 3;) {
    int rc = 0;
    const int retry_at_start = c.retry_mark;
    c.cuts_reactivated = false;
    st = run_attempt(bnb, c, attempt, &rc);
    if (st == ZQERR_USER_INTERRUPT || st == ZQERR_TIME_LIMIT || st == RLX_NOT_CONVEX) return st;
    if (st == 0) st = relax_map_result(bnb, c, rc);
    if (optimal(st)) bnb->start_state = START_IN_PLACE;
    // "Infeasible or unbounded" from the dual simplex is settled by the primal.
    const bool ambiguous = st == RLX_INFEASIBLE && model_status(bnb) == ZQ_STATUS_INFORUNB;
    if (relax_wants_consistency_check(bnb, c, attempt, st))
      st = relax_consistency_check(bnb, c, st);
    const bool again = c.cuts_reactivated && repeats < 8;
    if (iteration_budget_spent(bnb) && !again) return ZQERR_ITER_LIMIT;
    if (st == ZQERR_OUT_OF_MEMORY || st == ZQERR_TIME_LIMIT) return st;
    if (c.concurrent) return st;
    if (st == RLX_CUTOFF && !again) {
      if (bnb->lp.is_nonlinear) return st;
      st = recheck_cutoff(bnb, c);
      if (st != RLX_UNDECIDED) return st;
    } else if (st == RLX_UNBOUNDED) {
      if (c.method == 3 || bnb->best_bound <= -BNB_INF || c.level > 1) return st;
    } else if (ambiguous || again) {
      // retried below
    } else if (st != RLX_UNDECIDED) {
      return st;
    }
    if (c.level > 2 && st == RLX_UNDECIDED) {
      read_infeasibilities(bnb);
      if (bnb->lp_infeas < std::fmax(1e-6, bnb->feas_tol)) return RLX_UNRELIABLE;
    }
    if (bnb->lp.is_nonlinear && (c.method == 4 || again || c.retry_mark)) return st;
    if (again || (c.retry_mark && !retry_at_start && repeats < 8)) {
      ++repeats;  // the same method once more, not counted
      continue;
    }
    next_method(bnb, c, attempt);
    if (ambiguous) c.dual_switch = 0, c.barrier_switch = 0;
    ZQfreeSolverMemory(bnb->model);
    ++attempt;
  }
  return st;
}

// The relaxation time of the search and of its solution block grows by the
// whole pass since `from`: its retries, repairs and checks with its solves.
void add_call_time(bnbdata *bnb, lt_time from) {
  const lt_time span = elapsed_since(from);
  bnb->opt_time = lt_add_time(&bnb->opt_time, &span);
  if (ZQmipsol *ms = bnb->model->mipsol) ms->opt_time = lt_add_time(&ms->opt_time, &span);
}

// The call that made the measuring solve sets the reference from the whole
// call (its retries and repairs included) unless a capped re-solve already
// set it: the longest solve time in time mode, the largest work in work
// mode.
void record_call_reference(bnbdata *bnb, const relax_call &c) {
  if (!c.measuring_call) return;
  if (!c.ref_time_set) {
    bnb->max_lp_time = elapsed_since(c.t_call);
  }
  if ((bnb->general_mode & 0x2) != 0 && !c.ref_work_set)
    bnb->ref_work = relax_weighted_work(bnb, c.sim_call, c.ipm_call, c.nlp_call);
}

// Entry of a pass: the interrupt and the iteration budgets end the call;
// otherwise the pass is counted, the approximate-optimality time is renewed,
// the counters go to the solution block, and
// the row count, the caps and the iteration limit start afresh (a pass
// after a pushed bound solves a new box). Returns 0 to go on, else the
// status that ends the call.
int enter_pass(bnbdata *bnb, relax_call &c) {
  ZQmodel *m = bnb->model;
  c.checked = 0;
  if (bnb->stop_flag || m->stop_flag) return ZQERR_USER_INTERRUPT;
  c.rows = bnb->lp.m + (m->mip->cutpool ? m->mip->cutpool->ncuts : 0);
  ++bnb->lp_solves;
  ++bnb->own_lp_solves;
  // The approximate-optimality test runs for what it leaves in the solution
  // block: the time left before the search may stop, which bounds the
  // deadline of every attempt.
  double gap = 0, aopt_left = 0;
  bnb_check_approx_opt(bnb, &gap, &aopt_left);
  if (m->mipsol) m->mipsol->new_ipsol = c.kind;
  bnb_copy_counters(bnb);
  if (iteration_budget_spent(bnb)) return ZQERR_ITER_LIMIT;
  c.cap = 10000, c.cap_kind = 0;
  // An iteration limit the caller set on the model (strong-branching trials)
  // is the caller's limit: a stop by it is reported as 2016, never re-solved.
  if (const double caller_limit = run_lp_itrlmt(m); caller_limit >= 0)
    c.cap = static_cast<int>(std::fmin(caller_limit, 2147483647.0)), c.cap_kind = 3;
  m->SplexPam_->solver_restart = 0;
  set_barrier_budget(bnb, c);
  apply_iteration_budget(bnb, c);
  c.itr_set = relax_itrlmt(bnb, c);
  return 0;
}

// Method rules and attempts of one pass; the status of its answer. A
// relaxation the method rules cannot solve sets `unusable` and is not
// closed.
int solve_pass(bnbdata *bnb, relax_call &c, lt_time pass_start, bool *unusable) {
  ZQmodel *m = bnb->model;
  c.barrier_avail = !m->env || m->env->barrierAllowed;
  c.concurrent = false;
  c.dual_switch = c.barrier_switch = c.barrier_chosen = 0;
  c.rule_method = c.alt_method = 0;
  c.retry_mark = 0;
  c.dual_repaired = false;
  init_opt_loop(bnb, c.barrier_avail ? 1 : 0, &c.dual_switch, &c.barrier_switch,
                &c.barrier_chosen, &c.rule_method, &c.alt_method);
  if (const int st = unusable_method(bnb, c.rule_method)) {
    *unusable = true;
    return st;
  }
  const int st = solve_attempts(bnb, c);
  if (!c.deadline_return) add_call_time(bnb, pass_start);
  return st;
}

// Closing of a pass: its counts, the infeasibilities and the dual bound of
// its answer. Returns true when continuous bounds of the node were pushed
// to the working model, so that the pass is made again on the new box.
bool close_pass(bnbdata *bnb, relax_call &c, int st) {
  ZQmodel *m = bnb->model;
  ++bnb->lp_call_count;
  if (c.checked) ++bnb->lp_check_count;
  read_infeasibilities(bnb);
  if (c.dual_repaired) bnb->lp_dual_infeas = 1e-8;
  const bool solved = optimal(st) || st == RLX_CUTOFF || st == RLX_UNRELIABLE;
  if (m->sol && (solved || (st != RLX_INFEASIBLE && st >= 0 && bnb->lp_dual_infeas < 1e-4)))
    bnb->lp_bty = cal_bTy(bnb, &bnb->lp_bty_flag, st);
  return optimal(st) && check_cont_bounds_cutoff(bnb) > 0;
}

}  // namespace

void bnb_optimizeLP_node(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff,
                         int cut_list, int level, double timlim) {
  ZQmodel *m = bnb->model;
  relax_call c{};
  c.kind = kind, c.level = level >= 0 ? level : (kind == 4 ? 1 : 0),
  c.check = kind == 4 && node_bound > -BNB_INF;
  c.use_cutoff = use_cutoff, c.node_bound = node_bound, c.cut_list = cut_list != 0;
  c.timlim = timlim != BNB_SEARCH_TIMLIM ? timlim : (bnb->has_timlim ? bnb->timlim : -1.0);
  c.t_call = lt_get_realtime();
  c.sim_call = bnb->iter_sim, c.ipm_call = bnb->iter_ipm, c.nlp_call = bnb->iter_nlp;
  c.settings.ipm_check_convexity = kind == 2 ? 1 : 0;
  c.settings.lp_prelevel = bnb->lp_prelevel;
  int st = RLX_UNDECIDED;
  // Every pass is the whole solve of one box, from its entry to its
  // closing; a pass that pushes continuous bounds of the node starts another.
  // A pushed bound is held by the model and never pushed again, so the
  // passes end after at most one per column bound.
  const long max_passes = 2L * std::max(bnb->lp.n, 0) + 1;
  for (long pass = 0; pass < max_passes; ++pass) {
    // The first pass counts from the call's start, a later one from its own.
    const lt_time pass_start = pass == 0 ? c.t_call : lt_get_realtime();
    if ((st = enter_pass(bnb, c))) break;
    bool unusable = false;
    st = solve_pass(bnb, c, pass_start, &unusable);
    // An attempt that found no time left ends the call there: nothing of the
    // closing runs (no count, no infeasibilities read, no dual bound).
    if (c.deadline_return) {
      if (m->mipsol) m->mipsol->new_ipsol = 0;
      *status = ZQERR_TIME_LIMIT;
      return;
    }
    if (unusable || !close_pass(bnb, c, st)) break;
  }
  record_call_reference(bnb, c);
  if (st == ZQERR_USER_INTERRUPT) m->stop_flag = 1;
  if (m->mipsol) m->mipsol->new_ipsol = 0;
  *status = st;
}

void bnb_optimizeLP(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff) {
  bnb_optimizeLP_node(bnb, status, kind, node_bound, use_cutoff, 0);
}
