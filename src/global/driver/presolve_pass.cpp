// Pre-solving of a run, after its operational and atomic models exist: a
// local search on the operational model whose point, valued by the upper
// end of its objective enclosure, becomes the initial incumbent when it is
// better; then the initial box: the operational model's bounds (large ones
// pulled in around the incumbent), intersected with the region a reduced
// bound left, narrowed by constraint propagation with the incumbent's
// objective cut, and placed in the box pool (or, when the incumbent already
// meets the floor, in the solution list, which ends the search at once).
#include <algorithm>
#include <cmath>

#include "global/driver/driver.h"
#include "global/propagate/propagate.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

// The local search on the operational model; *st its block's status.
int local_search(GopRun &r, int *st) {
  ZQmodel *o = r.O;
  const GOPPam &p = *r.I->GOPPam_;
  *st = 0;
  int rc = 0;
  if (r.integer) {
    if ((rc = gop_set_limit(o, 1, p.gop_lim_mode, r.t0, r.time_limit, kSubTime, kSubIter))) return rc;
    r.mip_count += 1;
    RegionTimer timer(r.I, kProfSubMip);
    rc = gopsub_zqsolvemip(o, nullptr);
    if (const ZQmipsol *s = o->mipsol) {
      r.sim += s->sim_iter, r.ipm += s->bar_iter, r.nlpit += s->nlp_iter, r.branches += s->branch_count;
      *st = s->MIPstatus;
    }
  } else {
    if ((rc = gop_set_limit(o, 0, p.gop_lim_mode, r.t0, r.time_limit, kSubTime, kSubIter))) return rc;
    const bool linear = o->nnlp_nnz + o->nnlp_obj_nnz + o->nqc_nnz == 0;
    if (linear)
      r.lp_count += 1;
    else
      r.nlp_count += 1;
    RegionTimer timer(r.I, linear ? kProfSubLp : kProfSubNlp);
    rc = gopsub_zqoptimize(o, linear ? p.gop_lpsopt : p.gop_local_method, nullptr);
    if (const ZQsol *s = o->sol) {
      r.sim += s->sim_iter, r.ipm += s->bar_iter, r.nlpit += s->nlp_iter;
      *st = s->model_status;
    }
  }
  if (int c = gop_plain_callback_check(r.I, r.t0, r.time_limit)) return c;
  if (rc == 2015 || rc == ZQERR_NUMERIC_INSTABILITY || rc == 11) return *st = ZQ_STATUS_NUMERICAL_ERROR, 0;
  if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_BRANCH_LIMIT) return 0;
  if (rc && !mult_slverr_ok(rc)) return rc;
  return 0;
}

// Installs the operational model's point when it is better than the incumbent.
int install_local_point(GopRun &r, int st) {
  ZQmodel *o = r.O;
  const double *x = r.integer ? (o->mipsol ? o->mipsol->mip_x : nullptr) : (o->sol ? o->sol->x : nullptr);
  if (!x || !gop_status_good(st)) return 0;
  if (r.integer) {
    if (!o->sol)
      if (int rc = ZQallocateSolution(o)) return rc;
    std::copy(x, x + o->nvars, o->sol->x);
  }
  double hi = 0, lo = 0;
  if (IA_sol_obj_eval(o, &hi, &lo, 0, 1)) return 0;
  const double value = r.sign == 1 ? hi : -lo;
  if (r.om_feas && !check_better_obj(o, r.inc, value)) return 0;
  if (r.mode == kModeEquations && std::min(r.inc, value) >= r.I->GOPPam_->gop_relopttol) return 0;
  if (int rc = run_install_point(r, x, o->nvars, value, st)) return rc;
  r.I->gopsol->best_iter = 0;
  r.I->gopsol->gop_rel_gap = kInf;
  r.new_inc = true;
  run_say(r, "\nInitial objective value: %f\n\n", r.sign * value);
  return 0;
}

bool beats_threshold(const GopRun &r) {
  const double t = r.I->GOPPam_->gop_obj_threshold, b = r.I->gopsol->gop_obj;
  return r.sign == 1 ? b < t : b > t;
}

int presolve_pass(GopRun &r, bool *done) {
  run_say(r, r.om_feas ? "Searching for a better solution...\n" : "Searching for an initial solution...\n");
  int st = 0;
  if (int rc = local_search(r, &st)) return rc;
  if (st == ZQ_STATUS_UNBOUNDED) {
    r.I->gopsol->GOPstatus = ZQ_STATUS_UNBOUNDED;
    return *done = true, 0;
  }
  if (int rc = install_local_point(r, st)) return rc;
  if (r.new_inc && beats_threshold(r)) return r.fin = false, *done = true, 0;
  if (r.new_inc && gop_check_sol_lim(r.I)) return ZQERR_SOL_LIMIT;
  return 0;
}

// Large bounds of the nonlinear variables pulled in to the bound limit where
// the other bound and the incumbent allow.
void pull_large_bounds(GopRun &r) {
  const GOPPam &p = *r.I->GOPPam_;
  VariableTable &v = r.O->instr->vars;
  const double *x = r.om_feas ? r.I->gopsol->gop_x : nullptr;
  if (!x && !r.integer) return;
  for (int j = 0; j < v.count; ++j) {
    if (j == r.obj_var) continue;
    const bool intv = v.types[j] != 'C';
    if (!r.nlflag[j] && !(!x && intv)) continue;
    double b = p.gop_bndlim;
    if (!x && intv && p.gop_use_nlpsolve) b = std::min(b, 1e6);
    if (v.lb[j] < -b && v.ub[j] >= -b && (!x || x[j] >= -b)) v.lb[j] = -b;
    if (v.ub[j] > b && v.lb[j] <= b && (!x || x[j] <= b)) v.ub[j] = b;
  }
}

// The nonlinear variables are all continuous: the relaxation need not be a MIP.
void update_cm_mip(GopRun &r) {
  if (r.I->GOPPam_->gop_heu_mode == 4 || !r.cm_mip) return;
  const VariableTable &v = r.O->instr->vars;
  bool any_int = false;
  for (int j = 0; j < v.count; ++j) any_int = any_int || (r.nlflag[j] && v.types[j] != 'C');
  if (!any_int && r.O->nnlp_nnz + r.O->nnlp_obj_nnz + r.O->nqc_nnz > 0) r.cm_mip = false;
}

void load_initial_box(GopRun &r) {
  const VariableTable &v = r.O->instr->vars;
  const int n = v.count;
  double bnd = r.floor, obj = r.om_feas ? r.inc : kInf, res = kInf;
  int stat = r.om_feas ? 3 : 0;
  const double *pt = r.om_feas ? r.I->gopsol->gop_x : v.start.data();
  load_a_box(r.init, n, nullptr, &bnd, v.lb.data(), v.ub.data(), pt, &obj, &res, &stat);
  if (r.om_feas) {
    relax_bnd_bestpt(r.init, r.I->gopsol->gop_x);
    load_box2box(r.init, r.incbox);
  }
  load_box2box(r.init, r.work);
}

// The region a reduced bound left; false when it is empty.
bool intersect_reduced(GopRun &r) {
  const Instruction &st = *r.I->instr;
  Box *w = r.work;
  const int n = std::min({w->nvars, static_cast<int>(st.work_lb.size()), static_cast<int>(st.work_ub.size())});
  const double flt = r.I->GOPPam_->gop_flttol;
  for (int j = 0; j < n; ++j) {
    const double lo = std::max(w->box_lb[j], st.work_lb[j]), hi = std::min(w->box_ub[j], st.work_ub[j]);
    if (lo > hi) return false;
    w->box_lb[j] = lo, w->box_ub[j] = hi;
    if (w->box_pt[j] < lo - flt || w->box_pt[j] > hi + flt) w->box_pt[j] = 0.5 * (lo + hi);
  }
  return true;
}

// Constraint propagation over the work box; false when it proves the box empty.
int propagate_box(GopRun &r, bool *empty) {
  *empty = false;
  const GOPPam &p = *r.I->GOPPam_;
  if (int rc = gop_set_limit(r.O, 0, 0, r.t0, r.time_limit, -1, -1)) return rc;
  int infeasible = 0;
  int rc = 0;
  {
    RegionTimer timer(r.I, kProfConsProp);
    rc = cons_prob(r.O, r.work, r.sign, &r.gceil, &infeasible, 1, p.gop_boxtol);
  }
  if (rc && rc != ZQERR_TIME_LIMIT && rc != ZQERR_USER_INTERRUPT) return rc;
  if (rc) return rc;
  bool bad = infeasible != 0;
  if (!bad && round_int_var(r.work, r.types_o.data(), static_cast<int>(r.types_o.size()))) bad = true;
  if (bad && r.om_feas) {
    relax_bnd_bestpt(r.work, r.I->gopsol->gop_x);
    bad = false;
  }
  if (bad) {
    run_trace(r, 26, "Detected infeasible from 1st constraint propogation");
    return *empty = true, 0;
  }
  if (r.om_feas) relax_bnd_bestpt(r.work, r.I->gopsol->gop_x);
  return 0;
}

// The initial box goes to the solution list when the incumbent meets the floor.
int place_box(GopRun &r) {
  const GOPPam &p = *r.I->GOPPam_;
  bool closed = false;
  if (r.om_feas && r.mode == kModeEquations)
    closed = r.gceil < p.gop_relopttol;
  else if (r.om_feas)
    closed = check_gap(p.gop_optchkmd, r.inc, r.floor, p.gop_absopttol, p.gop_relopttol, p.gop_flttol) != 0;
  if (!closed) return put_box(r.pool, r.work, 1);
  r.work->box_bnd[0] = r.mode == kModeEquations ? 0 : r.floor;
  r.work->pt_stat[0] = 4;
  r.work->box_obj[0] = r.inc;
  std::copy(r.I->gopsol->gop_x, r.I->gopsol->gop_x + r.work->nvars, r.work->box_pt);
  if (int rc = put_box(r.sol_list, r.work, 0)) return rc;
  r.n_inc_sol += 1;
  r.I->gopsol->nsols = std::max(r.I->gopsol->nsols, r.n_inc_sol);
  if (r.mode == kModeEquations) r.gap = std::min(r.gceil, kInf);
  return 0;
}

}  // namespace

int gop_presolve(GopRun &r, bool *done) {
  *done = false;
  const GOPPam &p = *r.I->GOPPam_;
  const bool local = (p.gop_prelevel & kPreLocal) && p.gop_use_nlpsolve && p.gop_heu_mode != 4;
  if (local) {
    if (int rc = presolve_pass(r, done)) return rc;
    if (*done) return 0;
  }
  if (p.gop_bndlim_mode == 2) pull_large_bounds(r);
  update_cm_mip(r);
  load_initial_box(r);
  run_box_log(r, "\nInitial Box:\n", r.work, 0);
  if (r.bounds_reduced && !intersect_reduced(r)) {
    run_trace(r, 26, "888-26 Pre-check current model to be infeasible");
    return *done = true, 0;
  }
  if ((p.gop_prelevel & kPreProp) && !(r.bounds_reduced && r.om_feas)) {
    bool empty = false;
    if (int rc = propagate_box(r, &empty)) return rc;
    if (empty) return *done = true, 0;
    run_box_log(r, "\nAfter constraint propagation:\n", r.work, 0);
  }
  run_store_stats(r);
  return place_box(r);
}
