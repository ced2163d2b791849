// The checks a run makes on the input model before it builds its
// operational model: a first local solve (or, for a constant objective, the
// equation-solving pre-solve) that may give the first incumbent, the
// unboundedness pre-check by nested runs of the driver, the classification
// of the model's operators, and the reduced bound, a short nested bounding
// run whose remaining region becomes the model's bounds. Each check lets
// the run go on, or settles its outcome (*done) or stops it with an error.
#include <algorithm>
#include <cmath>

#include "global/driver/driver.h"
#include "instruct/load_state.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kNumericalStatus = ZQ_STATUS_NUMERICAL_ERROR;

// Counters of a finished sub-solve on `m` into the run.
void take_counts(GopRun &r, const ZQmodel *m, bool mip) {
  if (mip && m->mipsol) {
    const ZQmipsol *s = m->mipsol;
    r.sim += s->sim_iter, r.ipm += s->bar_iter, r.nlpit += s->nlp_iter;
    r.branches += s->branch_count;
  } else if (m->sol) {
    r.sim += m->sol->sim_iter, r.ipm += m->sol->bar_iter, r.nlpit += m->sol->nlp_iter;
  }
}

// Maps a local solve's error: numerical trouble becomes status 11, limits
// are dropped, others must be acceptable. Returns the error that stops the run.
int map_local_error(int rc, int *st) {
  if (rc == 2015 || rc == ZQERR_NUMERIC_INSTABILITY || rc == 11) return *st = kNumericalStatus, 0;
  if (rc == ZQERR_TIME_LIMIT || rc == ZQERR_BRANCH_LIMIT) return 0;
  if (rc && !mult_slverr_ok(rc)) return rc;
  return 0;
}

// The local solve on the child; status of its block through *st.
int local_solve(GopRun &r, ZQmodel *R, bool multistart, int *st) {
  const GOPPam &p = *r.I->GOPPam_;
  if (int rc = gop_set_limit(R, r.integer, p.gop_lim_mode, r.t0, r.time_limit, kSubTime, kSubIter))
    return rc;
  int rc = 0;
  *st = 0;
  if (r.integer) {
    adjust_bin_bnd(R);
    r.mip_count += 1;
    RegionTimer timer(r.I, kProfSubMip);
    rc = ZQsolveMIP(R, nullptr);
    take_counts(r, R, true);
    *st = R->mipsol ? R->mipsol->MIPstatus : 0;
  } else {
    if (multistart) {
      ZQsetModelIntParameter(R, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_MSW_GRG);
      int ls = std::max(1, run_get_int(R, ZQ_IPARAM_NLP_MAXLOCALSEARCH));
      if (r.nthreads >= 2) {
        ZQsetModelIntParameter(R, ZQ_IPARAM_NLP_MSW_NUM_THREADS, r.nthreads);
        ls *= r.nthreads;
      }
      ZQsetModelIntParameter(R, ZQ_IPARAM_NLP_MAXLOCALSEARCH, ls);
    }
    r.nlp_count += 1;
    RegionTimer timer(r.I, kProfSubNlp);
    rc = ZQoptimize(R, p.gop_local_method, nullptr);
    take_counts(r, R, false);
    *st = R->sol ? R->sol->model_status : 0;
  }
  return map_local_error(rc, st);
}

// The child's point, valued conservatively, becomes the incumbent when it
// is better; *found when the child has an acceptable point.
int take_local_point(GopRun &r, ZQmodel *R, int st, bool *found) {
  *found = false;
  const double *x = r.integer ? (R->mipsol ? R->mipsol->mip_x : nullptr) : (R->sol ? R->sol->x : nullptr);
  if (!x || !gop_status_good(st)) return 0;
  if (!r.integer && R->sol) {
    // The interval objective reads the point from the child's own block.
  } else if (r.integer && R->mipsol && !R->sol) {
    if (int rc = ZQallocateSolution(R)) return rc;
    std::copy(x, x + R->nvars, R->sol->x);
  } else if (r.integer && R->sol) {
    std::copy(x, x + R->nvars, R->sol->x);
  }
  double hi = 0, lo = 0;
  if (IA_sol_obj_eval(R, &hi, &lo, 0, 1)) return 0;
  const double value = r.sign == 1 ? hi : -lo;
  *found = true;
  r.nonc_sol = true;
  if (r.mode != kModeEquations || value < r.I->GOPPam_->gop_relopttol) {
    if (value < r.inc || !r.om_feas)
      if (int rc = run_install_point(r, x, R->nvars, value, st)) return rc;
    r.I->gopsol->best_iter = 0;
  }
  run_say(r, "Find local solution, objvalue = %12.6g\n\n", r.sign * r.inc);
  return 0;
}

bool beats_threshold(const GopRun &r) {
  const double t = r.I->GOPPam_->gop_obj_threshold;
  const double b = r.I->gopsol->gop_obj;
  return r.sign == 1 ? b < t : b > t;
}

// The first local solve: multistart on a copy of the input model.
int first_local_solve(GopRun &r, bool *done) {
  run_say(r, "First Call Local Solver\n");
  if (int rc = run_child(r, &r.R, r.I, 0)) return rc;
  int st = 0;
  int rc = local_solve(r, r.R, true, &st);
  if (!rc) rc = gop_plain_callback_check(r.I, r.t0, r.time_limit);
  if (rc) return rc;
  if (st == ZQ_STATUS_UNBOUNDED) {
    r.I->gopsol->GOPstatus = ZQ_STATUS_UNBOUNDED;
    return *done = true, 0;
  }
  bool found = false;
  if ((rc = take_local_point(r, r.R, st, &found))) return rc;
  run_drop_child(&r.R);
  if (found && r.om_feas && beats_threshold(r)) return r.fin = false, *done = true, 0;
  run_store_stats(r);
  if (gop_check_sol_lim(r.I)) return ZQERR_SOL_LIMIT;
  return 0;
}

// The equation-solving pre-solve: a feasible point ends the run.
int equation_presolve(GopRun &r, bool *done) {
  run_say(r, "\nSolving an EqnSolv problem\n");
  if (int rc = run_child(r, &r.R, r.I, 0)) return rc;
  ZQsetModelIntParameter(r.R, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_CONOPT);
  int st = 0;
  int rc = local_solve(r, r.R, false, &st);
  if (!rc) rc = gop_plain_callback_check(r.I, r.t0, r.time_limit);
  if (rc) return rc;
  if (!gop_status_accepted(st)) return run_drop_child(&r.R), 0;
  bool found = false;
  if ((rc = take_local_point(r, r.R, st, &found))) return rc;
  run_drop_child(&r.R);
  if (!found) return 0;
  run_say(r, "\nFind feasible solution in EqnSolv\n");
  // The point closes the run: a solution box holding it.
  Box *b = r.sol_list;
  const int n = r.I->instr->vars.count;
  double bnd = 0, obj = r.inc, res = 0;
  int stat = 4;
  ZQgopsol *g = r.I->gopsol;
  load_a_box(b, n, nullptr, &bnd, r.I->instr->vars.lb.data(), r.I->instr->vars.ub.data(), g->gop_x,
             &obj, &res, &stat);
  r.n_inc_sol = 1, r.floor = std::max(r.floor, std::min(r.inc, 0.0));
  r.gap = std::min(kInf, std::fabs(run_gap(r, obj, bnd)));
  return *done = true, 0;
}

// Values a nested run of the driver takes on the input model.
struct NestedValues {
  int opt_mode, prelevel, corelevel, postlevel;
  double branch_limit;
  bool bndlim_zero, subout_zero;
};

int nested_run(GopRun &r, const NestedValues &v, int *s) {
  ZQmodel *m = r.I;
  GOPPam &p = *m->GOPPam_;
  if (r.time_limit >= 0 && run_time_left(r) <= 0) return r.time_hit = true, ZQERR_TIME_LIMIT;
  const GOPPam keep = p;
  const int lp_pre = run_get_int(m, ZQ_IPARAM_LP_PRELEVEL);
  const double lp_it = run_get_dou(m, ZQ_DPARAM_LP_ITRLMT);
  p.gop_opt_mode = v.opt_mode;
  if (p.gop_printlevel & kDrvPrintLog) p.gop_printlevel -= kDrvPrintLog;
  if (v.bndlim_zero) p.gop_bndlim_mode = 0;
  if (v.subout_zero) p.gop_subout_mode = 0;
  p.gop_prelevel = v.prelevel, p.gop_corelevel = v.corelevel, p.gop_postlevel = v.postlevel;
  p.gop_branch_limit = v.branch_limit;
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
  if (lp_it != -1) ZQsetModelDouParameter(m, ZQ_DPARAM_LP_ITRLMT, std::max(0.0, lp_it - (r.sim + r.ipm + r.nlpit)));
  p.gop_timlim = r.time_limit >= 0 ? run_time_left(r) : -1;
  *s = ZQ_STATUS_UNKNOWN;
  int rc = 0;
  {
    RegionTimer timer(m, kProfSubGop);
    rc = ZQsolveGOP_main(m, s);
  }
  const int seq = p.gop_internal_32;
  p = keep;
  p.gop_internal_32 = seq;
  p.inGOP = 1;
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, lp_pre);
  ZQsetModelDouParameter(m, ZQ_DPARAM_LP_ITRLMT, lp_it);
  if (const ZQgopsol *g = m->gopsol) r.sim = g->sim_iter, r.ipm = g->bar_iter, r.nlpit = g->nlp_iter;
  if (rc && !mult_slverr_ok(rc)) return rc;
  if (int c = gop_plain_callback_check(m, r.t0, r.time_limit)) return r.time_hit = true, c;
  return rc;
}

// After a nested run: fresh solution memory, and an incumbent it found is the run's.
void after_nested(GopRun &r, int old_status) {
  ZQfreeSolverMemory(r.I);
  ZQfreeSolutionMemory(r.I);
  ZQfreeMIPSolutionMemory(r.I);
  ZQgopsol *g = r.I->gopsol;
  if (gop_status_good(g->GOPstatus) && g->gop_x) {
    r.om_feas = true;
    r.inc = r.gceil = std::min(r.inc, r.sign * g->gop_obj);
  } else if (g->GOPstatus != ZQ_STATUS_UNBOUNDED) {
    g->GOPstatus = old_status;
  }
}

bool nonlinear_vars_bounded(GopRun &r) {
  const Instruction &st = *r.I->instr;
  int ok = 1;
  check_model_var_inbnd(r.I, -1, st.work_lb.data(), st.work_ub.data(), &ok);
  return ok != 0;
}

// The objective's range over the store's bounds is unbounded in the optimising direction.
bool objective_unbounded(GopRun &r) {
  ZQmodel *m = r.I;
  const VariableTable &v = m->instr->vars;
  double val = 0, lo = 0, hi = 0;
  if (ZQexecuteInstruct(m, 3, 0, 0, 0, 0, 0, v.start.data(), v.lb.data(), v.ub.data(), &val,
                        nullptr, &lo, &hi))
    return false;
  return m->objsense == ZQ_MAX ? hi >= kInf : lo <= -kInf;
}

// Two nested runs decide whether the objective is unbounded. A second run
// stopped by its branch limit proves nothing, so the search goes on then.
int unboundedness_check(GopRun &r, bool *done) {
  run_say(r, "\nPre-check unboundedness\n");
  const int old_status = r.I->gopsol->GOPstatus;
  const GOPPam &p = *r.I->GOPPam_;
  const double ul = p.gop_upper_limit, ll = p.gop_lower_limit;
  int s1 = 0;
  int rc = nested_run(r, {kModeUnbounded1, 28, 18, 0, 1, true, false}, &s1);
  r.I->GOPPam_->gop_upper_limit = ul, r.I->GOPPam_->gop_lower_limit = ll;
  if (rc && rc != ZQERR_NUMERIC_INSTABILITY && !mult_slverr_ok(rc)) return rc;
  int rc2 = -1;
  if (rc == ZQERR_NUMERIC_INSTABILITY || (rc == 0 && s1 == ZQ_STATUS_UNBOUNDED)) {
    const int nl = std::max(r.I->nnonlin_vars, 1);
    const double blim = std::clamp(100.0 * nl, 4000.0, 8000.0);
    run_say(r, "\nSecond check unboundedness\n");
    const bool inbnd = nonlinear_vars_bounded(r);
    int s2 = 0;
    rc2 = nested_run(r, {kModeUnbounded2, inbnd ? 924 : 28, inbnd ? 26 : 10, inbnd ? 6 : 0, blim,
                         true, false},
                     &s2);
    if (s2 == kStBounded) s1 = ZQ_STATUS_UNKNOWN;
    if (rc2 && !mult_slverr_ok(rc2)) return rc2;
  }
  after_nested(r, old_status);
  if (gop_unbounded_proven(rc2, s1)) {
    r.I->gopsol->GOPstatus = ZQ_STATUS_UNBOUNDED;
    r.nonc_sol = false;
    return *done = true, 0;
  }
  if (r.I->gopsol->GOPstatus == ZQ_STATUS_UNBOUNDED) r.I->gopsol->GOPstatus = old_status;
  return 0;
}

// Operator flags over the model's list of distinct operators.
void logical_flags(GopRun &r) {
  bool fd = false;
  if (const instr_load_state *ls = r.I->instr_load)
    for (int k = 0; k < ls->nlfunc_count; ++k) {
      const int op = ls->nlfunc_list[k];
      r.general_nl = r.general_nl || mult_gnnlpf_ok(op);
      r.logical = r.logical || mult_lgnlpf_ok(op);
      r.iq_nl = r.iq_nl || mult_iqnlpf_ok(op);
      fd = fd || mult_fdnlpf_ok(op);
    }
  const int ad = run_get_int(r.I, ZQ_IPARAM_NLP_AUTODERIV);
  if (fd && ad == 2)
    ZQsetModelIntParameter(r.I, ZQ_IPARAM_NLP_AUTODERIV, 0);
  else if (r.logical)
    ZQsetModelIntParameter(r.I, ZQ_IPARAM_NLP_AUTODERIV, 2);
  r.purely_logical = !r.general_nl && r.logical;
}

// The reduced bound: a nested bounding run; its remaining region becomes
// the model's bounds and its bound raises the floor.
int reduced_bound(GopRun &r, bool *done) {
  run_say(r, "Computing reduced bound...\n");
  Instruction &st = *r.I->instr;
  const int n = st.vars.count;
  if (static_cast<int>(st.work_lb.size()) >= n && static_cast<int>(st.work_ub.size()) >= n)
    for (int j = 0; j < n; ++j) st.vars.lb[j] = st.work_lb[j], st.vars.ub[j] = st.work_ub[j];
  const int old_status = r.I->gopsol->GOPstatus;
  const GOPPam &p = *r.I->GOPPam_;
  const double ul = p.gop_upper_limit, ll = p.gop_lower_limit;
  int s = 0;
  const int rc = nested_run(r, {kModeReducedBound, 28, 0, 0, 1, false, true}, &s);
  r.I->GOPPam_->gop_upper_limit = ul, r.I->GOPPam_->gop_lower_limit = ll;
  if (s == ZQ_STATUS_INFEASIBLE && rc) s = ZQ_STATUS_UNKNOWN;
  if (rc && !mult_slverr_ok(rc)) return rc;
  if (s != ZQ_STATUS_INFEASIBLE) r.floor = std::max(r.floor, r.sign * r.I->gopsol->gop_bestbound);
  after_nested(r, old_status);
  if (static_cast<int>(st.work_lb.size()) < n) st.work_lb.assign(st.vars.lb.begin(), st.vars.lb.begin() + n);
  if (static_cast<int>(st.work_ub.size()) < n) st.work_ub.assign(st.vars.ub.begin(), st.vars.ub.begin() + n);
  for (int j = 0; j < n; ++j) st.vars.lb[j] = st.work_lb[j], st.vars.ub[j] = st.work_ub[j];
  r.bounds_reduced = true;
  if (s == ZQ_STATUS_INFEASIBLE && !r.om_feas) {
    r.I->gopsol->GOPstatus = ZQ_STATUS_INFEASIBLE;
    r.nonc_sol = false;
    return *done = true, 0;
  }
  return 0;
}

}  // namespace

bool gop_unbounded_proven(int rc2, int s1) {
  // A second run stopped by its branch limit (2039) only ran out of boxes.
  return rc2 == 0 && s1 == ZQ_STATUS_UNBOUNDED;
}

int gop_presearch(GopRun &r, bool *done) {
  const GOPPam &p = *r.I->GOPPam_;
  *done = false;
  if (!(r.sol_list = run_new_box(2, r.I->instr->vars.count))) return ZQERR_OUT_OF_MEMORY;
  const bool local = (p.gop_prelevel & kPreLocal) && p.gop_use_nlpsolve && p.gop_heu_mode != 4;
  if (local) {
    const bool eqn = r.entry && r.mode == kModeEquations && r.opt_param != 0;
    if (int rc = eqn ? equation_presolve(r, done) : first_local_solve(r, done)) return rc;
    if (*done) return 0;
  }
  if ((p.gop_prelevel & kPreUnbounded) && !r.om_feas && r.mode == kModeOptimise &&
      objective_unbounded(r)) {
    if (int rc = unboundedness_check(r, done)) return rc;
    if (*done) return 0;
  }
  logical_flags(r);
  if (p.gop_subout_mode != 0 && r.mode != kModeReducedBound) return reduced_bound(r, done);
  return 0;
}
