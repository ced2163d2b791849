// Nested branch and bound (nested_bnb.h): the counterpart of the serial
// driver for sub-models built inside a running search. It primes the
// sub-model's incumbent information from the caller's settings, presolves
// it with the MIP presolve, loads a child search with a reduced effort, runs it, writes the
// work counters, bound and stop information back to the caller and puts
// every setting of the sub-model it changed back, failures included.
#include "mip/entry/nested_bnb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "presolve/mip_pre.h"
#include "presolve/mip_pre_solve.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// The nested presolve on the MIP presolve's front end. The front record
// (postsolve stack and reduced model) lives on the heap, at one address
// while the reduced model's relay callbacks point at its stack; the nested
// solve deletes the reduced model itself after the release. The outcome is
// 0 when nothing was reduced, a verdict (-1 infeasible, -2 unbounded), 1 for
// a reduced model in *reduced, or 3 when the presolve solved the model.
int nested_presolve_run(ZQmodel *model, int prelevel, double, double, int, void *,
                        ZQmodel **reduced, void **record, int *outcome) {
  *reduced = nullptr;
  *record = nullptr;
  *outcome = 0;
  mippre_front *f = new (std::nothrow) mippre_front{};
  if (!f) return ZQERR_OUT_OF_MEMORY;
  // A verdict is read against the status the caller primed (a known
  // solution turns "infeasible under the cutoff" into "optimal").
  const int primed = model->mipsol ? model->mipsol->MIPstatus : ZQ_STATUS_UNKNOWN;
  if (int rc = mippre_front_run(model, prelevel, 0, 0, 0, lt_get_cputime(), f)) {
    delete f;
    return rc;
  }
  *record = f;
  if (f->decided) {
    if (f->outcome == MIPPRE_INFEASIBLE || f->outcome == MIPPRE_UNBOUNDED) {
      *outcome = f->outcome == MIPPRE_INFEASIBLE ? -1 : -2;
      if (model->mipsol) model->mipsol->MIPstatus = primed;
    } else {
      *outcome = 3;  // every column fixed: the replayed point is in place
    }
    return 0;
  }
  mippre_apply_exact_ints(f, f->reduced ? f->reduced : model);
  if (f->reduced) {
    *reduced = f->reduced;
    *outcome = 1;
  }
  return 0;
}

int nested_presolve_map_back(ZQmodel *model, ZQmodel *reduced, void *record) {
  if (!reduced || !record) return 0;
  return mippre_map_back(model, reduced, &static_cast<mippre_front *>(record)->st);
}

void nested_presolve_release(void **record) {
  auto *f = static_cast<mippre_front *>(*record);
  if (!f) return;
  f->reduced = nullptr;  // the nested solve owns and deletes it
  mippre_front_free(f);
  delete f;
  *record = nullptr;
}

}  // namespace

int nested_verdict_status(int outcome, int block_status) {
  switch (outcome) {
    case -2:
      return ZQ_STATUS_UNBOUNDED;
    case -3:
      return ZQ_STATUS_NUMERICAL_ERROR;
    default:
      return block_status == ZQ_STATUS_FEASIBLE ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_INFEASIBLE;
  }
}

namespace {

// Settings of the sub-model remembered at entry and put back at exit.
struct sub_saved {
  int heulevel;          // ZQ_IPARAM_MIP_HEULEVEL
  int nodeselrule;       // ZQ_IPARAM_MIP_NODESELRULE
  double addcutper;      // ZQ_DPARAM_MIP_ADDCUTPER
  int usecutoffobj;      // ZQ_IPARAM_MIP_USECUTOFFOBJ
  int strongbranchlevel; // ZQ_IPARAM_MIP_STRONGBRANCHLEVEL
  double cutoffobj;      // ZQ_DPARAM_MIP_CUTOFFOBJ
  int nlp_printlevel;    // ZQ_IPARAM_NLP_PRINTLEVEL
  void *cb_mip;          // MIP-solution callback
  void *cb_mip_data;     // its user data
};

// The eight shared counters of one call.
struct counters {
  int *lp_count, *branch_count;
  double *sim_iter, *bar_iter, *nlp_iter;
  int *cnt_a, *cnt_b, *cnt_c;
};

sub_saved remember(const ZQmodel *m) {
  const BandBPam *p = m->BandBPam_;
  return {p->mip_heulevel,          p->mip_nodeselrule, p->mip_addcutper,
          p->mip_usecutoffobj,      p->mip_strongbranchlevel, p->mip_cutoffobj,
          m->NLPPam_->nlp_printlevel, m->cb_mip,        m->cb_mip_data};
}

void put_back(ZQmodel *m, const sub_saved &s) {
  BandBPam *p = m->BandBPam_;
  p->mip_heulevel = s.heulevel;
  p->mip_nodeselrule = s.nodeselrule;
  p->mip_addcutper = s.addcutper;
  p->mip_usecutoffobj = s.usecutoffobj;
  p->mip_strongbranchlevel = s.strongbranchlevel;
  p->mip_cutoffobj = s.cutoffobj;
  m->NLPPam_->nlp_printlevel = s.nlp_printlevel;
  m->cb_mip = s.cb_mip;
  m->cb_mip_data = s.cb_mip_data;
}

double sense_of(const ZQmodel *m) { return m->objsense == ZQ_MAX ? -1.0 : 1.0; }

// Step 7: the child's reduced effort.
void reduce_effort(bnbdata *b, const ZQmodel *m, const internal_bnb_settings &set) {
  if (set.share_mode >= 2) return;
  if (m->nqc_nnz > 0 || m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0) {
    if (b->strongbranchlevel > 0) b->strongbranchlevel = 1;
  } else {
    b->strongbranchlevel = std::min(b->strongbranchlevel / 3 + 1, 10);
    b->strongbranchdonum = std::min(b->strongbranchdonum, 10);
    if (b->strongbranchlevel <= 4) b->strongbranchdonum = std::max(b->strongbranchdonum / 3 - 1, 0);
  }
  if (set.cutoff_flag == 0 && b->pseudocost_rule == 0) b->pseudocost_rule = 1;
  b->relopttol = std::min(b->relopttol, 1e-8);
  b->absopttol = 0;
}

// Step 9: the iteration limit of the work-budget mode.
void work_budget(bnbdata *b, const internal_bnb_settings &set) {
  if (set.budget_mode != 2) return;
  const double s = b->iter_sim, w = b->iter_ipm, q = b->iter_nlp;
  const double alpha = b->work_w_sim > 0 ? b->work_w_sim : 1.0, beta = b->work_w_ipm;
  double x;
  if (w != 0) {
    const double r = s / w;
    x = (1 + r) * set.work_unit / (r * alpha + beta);
  } else {
    x = set.work_unit / alpha;
  }
  double lim = 2 * x + s + w + q;
  if (set.budget_cap > 0) lim = std::min(lim, set.budget_cap);
  b->itrlim = lim / 6;
  b->branch_limit = set.branch_limit;
  b->itrlim_sim = set.simplex_iter_limit;
  b->itrlim_nlp = set.nlp_iter_limit;
  b->itrlim_ipm = set.barrier_iter_limit;
}

void start_counters(bnbdata *b, const counters &c) {
  b->lp_solves = *c.lp_count;
  b->branches = *c.branch_count;
  b->iter_sim = *c.sim_iter;
  b->iter_ipm = *c.bar_iter;
  b->iter_nlp = *c.nlp_iter;
  b->cnt_a = *c.cnt_a, b->cnt_b = *c.cnt_b, b->cnt_c = *c.cnt_c;
}

void write_counters(const bnbdata *b, const counters &c) {
  *c.lp_count = b->lp_solves;
  *c.branch_count = b->branches;
  *c.sim_iter = b->iter_sim;
  *c.bar_iter = b->iter_ipm;
  *c.nlp_iter = b->iter_nlp;
  *c.cnt_a = b->cnt_a, *c.cnt_b = b->cnt_b, *c.cnt_c = b->cnt_c;
}

// Steps 13 for a loaded child: the sub-model's status by the search outcome.
void settle_outcome(ZQmodel *m, const bnbdata *b, int *proven) {
  ZQmipsol *s = m->mipsol;
  if (!s) return;
  switch (b->bnb_status) {
    case 3:
      s->MIPstatus = ZQ_STATUS_FEASIBLE;
      break;
    case 4:
    case 5:
      s->MIPstatus = ZQ_STATUS_OPTIMAL;
      if (b->bnb_status == 5) *proven = 1;
      break;
    case 2:
      s->MIPstatus = s->MIPstatus == ZQ_STATUS_FEASIBLE ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_INFEASIBLE;
      break;
    case 1:
      s->MIPstatus = ZQ_STATUS_UNBOUNDED;
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// State of one nested call shared by its steps.
struct nested_run {
  ZQmodel *sub;                  // the caller's sub-model
  internal_bnb_settings *set;    // the caller's settings
  counters cnt;                  // shared counters
  double *bound;                 // shared bound (model sense)
  int *stop_code;                // caller's stop code
  int caller_kind;               // -1 and 7 get the top-level handling
  char *buf;                     // message buffer of the child
  ZQmodel *reduced;              // reduced model of the presolve, or null
  void *record;                  // presolve record of the hooks, or null
  bnbdata *child;                // the child's search record
  bool loaded;                   // bnb_unload is due
};

// Steps 3 and 4 to 5: incumbent priming and the presolve. Returns 1 when the
// child is to be loaded, 0 when the presolve settled the sub-model.
int prime_and_presolve(nested_run &r, int *presolved, int *rc) {
  ZQmodel *m = r.sub;
  internal_bnb_settings &set = *r.set;
  BandBPam *p = m->BandBPam_;
  if (set.known_level >= 2) {
    m->mipsol->MIPstatus = ZQ_STATUS_FEASIBLE;
    m->mipsol->mip_obj = set.known_objective;
    p->mip_usecutoffobj = set.known_level;
    p->mip_cutoffobj = set.known_objective;
  } else if (set.cutoff_flag) {
    p->mip_usecutoffobj = set.cutoff_flag;
    p->mip_cutoffobj = set.cutoff;
  }
  if (set.prelevel == 0) return 1;
  const double tl = set.time_limit > 0 ? 0.9 * set.time_limit : -1;
  void *cb = m->cb_mip;
  m->cb_mip = nullptr;
  int outcome = 0;
  *rc = nested_presolve_run(m, set.prelevel, tl, set.cutoff, set.cutoff_flag, nullptr, &r.reduced,
                            &r.record, &outcome);
  m->cb_mip = cb;
  if (m->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE && set.known_level < 2) {
    set.cutoff_flag = 2;
    set.cutoff = m->mipsol->mip_obj;
  }
  if (*rc) return 0;
  if (outcome < 0) {
    m->mipsol->MIPstatus = nested_verdict_status(outcome, m->mipsol->MIPstatus);
    return 0;
  }
  if (outcome == 3) {
    *presolved = 1;
    *rc = nested_presolve_map_back(m, nullptr, r.record);
    if (!*rc) m->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
    return 0;
  }
  return 1;
}

// Steps 6 to 10: load the child and set its limits and effort.
int load_child(nested_run &r, const counters &c, lt_time start) {
  ZQmodel *m = r.sub;
  internal_bnb_settings &set = *r.set;
  ZQmodel *solve = r.reduced ? r.reduced : m;
  ZQmodel *full = r.reduced ? m : nullptr;
  BandBPam *p = m->BandBPam_;
  solve->NLPPam_->nlp_printlevel = 0;
  m->NLPPam_->nlp_printlevel = 0;
  const double addcutper = p->mip_addcutper;
  if (set.cutoff_flag <= 1) p->mip_addcutper = std::min(p->mip_addcutper, 1.0);
  int rc = bnb_load(r.child, solve, full, solve->BandBPam_, full ? full->BandBPam_ : solve->BandBPam_,
                    start, set.print_level, 1, start, nullptr, r.buf);
  p->mip_addcutper = addcutper;
  r.loaded = true;
  if (rc) return rc;
  bnbdata *b = r.child;
  reduce_effort(b, solve, set);
  b->nested = 1;
  b->nested_kind = r.caller_kind;
  b->stop_flag = *r.stop_code;
  if (set.time_limit > 0) {
    b->has_timlim = 1;
    b->timlim = set.time_limit;
    b->timlim2 = set.time_limit_b;
  }
  if (set.aopt_time > 0) b->aopttimlim = set.aopt_time;
  if (set.share_mode != 0) {
    start_counters(b, c);
    b->best_bound = sense_of(m) * *r.bound;
  } else {
    b->maxnum_mip_sol_storage = 0;
  }
  b->sollim = set.solution_limit;
  if (set.cutoff_flag) b->fp_itrlim = std::min(b->fp_itrlim, 50);
  work_budget(b, set);
  if (set.time_limit > 0) {
    const int t = timelapsed(m, start, 5, 1, set.time_limit);
    if (t > 0) return ZQERR_TIME_LIMIT;
    if (t < 0) return ZQERR_USER_INTERRUPT;
  }
  return 0;
}

// Steps 11 to 13: run the child and hand its work back.
int run_child(nested_run &r, int *proven) {
  ZQmodel *m = r.sub;
  bnbdata *b = r.child;
  const double sense = sense_of(m);
  int rc = bnb_solve(b, 0);
  if (!rc && b->stop_flag) rc = ZQERR_USER_INTERRUPT;
  write_counters(b, r.cnt);
  if (r.caller_kind != -1) *r.stop_code = b->stop_flag;
  if (r.set->share_mode >= 2 && b->best_bound > -1e30)
    *r.bound = sense * std::max(sense * *r.bound, b->best_bound);
  if (*r.bound * sense <= -1e30 && r.set->cutoff_flag) *r.bound = r.set->cutoff;
  ZQmodel *solve = r.reduced ? r.reduced : m;
  settle_outcome(solve, b, proven);
  if (r.reduced) {
    const int mb = nested_presolve_map_back(m, r.reduced, r.record);
    if (mb) rc = mb;
    if (m->mipsol && solve->mipsol) {
      m->mipsol->MIPstatus = solve->mipsol->MIPstatus;
      m->mipsol->mip_obj = solve->mipsol->mip_obj;
    }
  }
  return rc;
}

}  // namespace

int internal_bnbSolve(ZQmodel *sub, internal_bnb_settings *set, int *lp_count, int *branch_count,
                      double *sim_iter, double *bar_iter, double *nlp_iter, int *cnt_a,
                      int *cnt_b, int *cnt_c, double *bound, int *proven, int *presolved,
                      int *stop_code, int *stop_data, void *caller_cgraph, bnbdata *caller,
                      char *buf, int caller_flag, int caller_kind) {
  (void)stop_data, (void)caller_cgraph, (void)caller, (void)caller_flag;
  if (!sub || !set || !bound || !proven || !presolved || !stop_code || !lp_count ||
      !branch_count || !sim_iter || !bar_iter || !nlp_iter || !cnt_a || !cnt_b || !cnt_c)
    return ZQERR_ILLEGAL_NULL_POINTER;
  if (!sub->BandBPam_ || !sub->NLPPam_) return ZQERR_MODEL_NOT_LOADED;
  const lt_time start = lt_get_realtime();
  const sub_saved saved = remember(sub);
  *proven = *presolved = 0;
  BandBPam *p = sub->BandBPam_;
  if (p->mip_printlevel > 8)
    ZQlogmod(sub, 1, "\nStarting internal B&B p:0x%p, ncons:%d, nvars:%d", static_cast<void *>(sub),
             sub->ncons, sub->nvars);
  nested_run r{};
  r.sub = sub, r.set = set, r.bound = bound, r.stop_code = stop_code, r.buf = buf;
  r.caller_kind = caller_kind;
  r.cnt = {lp_count, branch_count, sim_iter, bar_iter, nlp_iter, cnt_a, cnt_b, cnt_c};
  int rc = 0;
  r.child = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!r.child) rc = ZQERR_OUT_OF_MEMORY;
  if (!rc) {
    if (caller_kind == -1) *bound = -1e30 * sense_of(sub);
    ZQfreeSolverMemory(sub);
    if (p->mip_nodeselrule == 4 && set->allow_rule_switch &&
        (set->cutoff_flag <= 0 ||
         std::fabs(sense_of(sub) * set->cutoff - *bound) > 0.01 * (std::fabs(set->cutoff) + 1)))
      p->mip_nodeselrule = 6;
    rc = sub->mipsol ? ZQmipreallocateSolution(sub) : ZQmipallocateSolution(sub);
  }
  if (!rc && prime_and_presolve(r, presolved, &rc) && !rc) rc = load_child(r, r.cnt, start);
  if (!rc && r.loaded) rc = run_child(r, proven);
  if (r.loaded) bnb_unload(r.child);
  std::free(r.child);
  if (r.record) nested_presolve_release(&r.record);
  if (r.reduced) ZQdeleteModel(&r.reduced);
  if (p->mip_printlevel > 8) ZQlogmod(sub, 1, "\nExiting internal B&B, err:%d", rc);
  put_back(sub, saved);
  return rc;
}
