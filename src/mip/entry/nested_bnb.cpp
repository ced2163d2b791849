// Nested branch and bound (nested_bnb.h): the counterpart of the serial
// driver for sub-models built inside a running search. It primes the
// sub-model's incumbent information from the caller's settings, presolves
// it with the MIP presolve, loads a child search with a
// reduced effort (fewer strong-branching trials and cut passes, trimmed cut
// families, the caller's pump choice), runs it, writes the work counters,
// bound and stop information back to the caller and puts every setting of
// the sub-model it changed back, failures included. The child counts its
// nesting depth from the caller's record and keeps the MIP block of the
// outermost solve of the chain.
#include "mip/entry/nested_bnb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "mip/entry/mip_entry.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_solve.h"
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

// Step 7: the child's reduced effort.
void nested_reduce_effort(bnbdata *b, const ZQmodel *m, const internal_bnb_settings &set) {
  if (set.share_mode >= 2) return;
  b->sb_obs_cap = 4;
  if (m->nqc_nnz > 0 || m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0) {
    if (b->strongbranchlevel > 0) b->strongbranchlevel = 1;
  } else {
    b->strongbranchlevel = std::min(b->strongbranchlevel / 3 + 1, 10);
    b->strongbranchdonum = std::min(b->strongbranchdonum, 10);
    if (b->strongbranchlevel <= 4) b->strongbranchdonum = std::max(b->strongbranchdonum / 3 - 1, 0);
  }
  if (b->treereorderlevel > 0) b->treereorderlevel = 1;
  b->maxcutpass_top = std::min(b->maxcutpass_top, 20);
  b->maxnonimp_cutpass = std::min(b->maxnonimp_cutpass, 2);
  const int cuts_heu = m->BandBPam_->mip_use_cuts_heu;
  if (cuts_heu == 0) {
    b->cutlevel_top = b->cutlevel_tree = 0;
  } else if (cuts_heu == -1) {
    b->cutlevel_top &= ~(2048 | 16384);
    b->cutlevel_tree &= ~2048;
  }
  if (set.cutoff_flag == 0 && b->pseudocost_rule == 0) {
    b->pseudocost_rule = 1;
    b->pcost_w_lo = 0, b->pcost_w_hi = 6.25;
  }
  b->relopttol = std::min(b->relopttol, 1e-8);
  b->absopttol = 0;
}

// Step 10: the child's feasibility pump by the caller's choice.
void nested_pump_choice(bnbdata *b, const internal_bnb_settings &set, int caller_kind) {
  switch (set.fp_choice) {
    case 0:
      b->fp_mode = 0;
      break;
    case 1:
      b->fp_mode = (caller_kind == 7 || caller_kind == -1) ? 2 : 0;
      break;
    case 2:
    case 4:
      if (set.cutoff_flag)
        b->fp_mode = 0;
      else if (b->fp_mode >= 0)
        b->fp_mode = 1;
      break;
    default:
      if (set.cutoff_flag) {
        b->fp_itrlim = std::min(b->fp_itrlim, 50);
        if (b->fp_mode == 0) b->fp_mode = -1;
      }
      break;
  }
}

int nested_child_heulevel(int level, int n_red, int nint_red, int n_sub, int nint_sub) {
  if (level <= 1) return level;
  const bool much_smaller =
      level > 4 && (n_red < 10 * nint_red || (n_red < n_sub - 50 && 10 * n_red < n_sub));
  return level - ((much_smaller || nint_red > nint_sub) ? 2 : 1);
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

// State of one nested call shared by its steps.
struct nested_run {
  ZQmodel *sub;                  // the caller's sub-model
  internal_bnb_settings *set;    // the caller's settings
  counters cnt;                  // shared counters
  double *bound;                 // shared bound (model sense)
  int *stop_code;                // caller's stop code
  int *stop_data;                // caller's stop data (two ints), or null
  bnbdata *caller;               // caller's search record, or null
  int caller_kind;               // -1 and 7 get the top-level handling
  int caller_flag;               // handed to the child's record
  char *buf;                     // message buffer of the child
  int nint_sub;                  // integer columns of the sub-model
  ZQmodel *reduced;              // reduced model of the presolve, or null
  void *record;                  // presolve record of the hooks, or null
  bnbdata *child;                // the child's search record
  bool loaded;                   // bnb_unload is due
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

void log_start(ZQmodel *m) {
  int nbin = 0, nint = 0;
  for (int j = 0; m->vartype && j < m->nvars; ++j) {
    if (m->vartype[j] == 'B') ++nbin;
    if (m->vartype[j] == 'I') ++nint;
  }
  ZQlogmod(m, 1, "\nStarting internal B&B p:0x%p, ncons:%d, nvars:%d (bin:%d, gin:%d)",
           static_cast<void *>(m), m->ncons, m->nvars, nbin, nint);
}

// Absolute and relative gaps of a block from its objective and bound.
void set_gaps(ZQmipsol *s) {
  s->mip_abs_gap = std::fabs(s->mip_bestbound - s->mip_obj);
  s->mip_rel_gap =
      s->mip_abs_gap / std::max({std::fabs(s->mip_obj), std::fabs(s->mip_bestbound), 1.0});
}

// The caller's bound, its counters and node count on a block (steps 4, 8).
void prime_block(ZQmipsol *s, const nested_run &r) {
  if (!s) return;
  s->mip_bestbound = *r.bound;
  set_gaps(s);
  s->lp_count = *r.cnt.lp_count;
  s->branch_count = *r.cnt.branch_count;
  s->sim_iter = *r.cnt.sim_iter;
  s->bar_iter = *r.cnt.bar_iter;
  s->nlp_iter = *r.cnt.nlp_iter;
  s->active_nodes = r.set->active_nodes;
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

// Step 13 for a loaded child: the solve model's status by the search outcome.
void settle_outcome(ZQmodel *m, const bnbdata *b, int *proven) {
  ZQmipsol *s = m->mipsol;
  if (!s) return;
  s->MIPstatus = mip_status_of_search(b->bnb_status, s->MIPstatus, true);
  if (b->bnb_status == BNB_TOL_MET) *proven = 1;
}

// Step 5: the heuristic level of the presolved child and the cutoff the
// reduced model carries.
void presolved_levels(nested_run &r) {
  ZQmodel *m = r.sub, *red = r.reduced;
  internal_bnb_settings &set = *r.set;
  if (!red) return;
  if (red->mipsol && m->mipsol) {
    red->mipsol->heu_level = m->mipsol->heu_level;
    if (set.share_mode < 2) red->mipsol->heu_level = std::min(red->mipsol->heu_level + 1, 3);
  }
  BandBPam *rp = red->BandBPam_;
  // A cutoff the reduced model carries is taken with its value: the flag
  // alone would hand the child the caller's unset cutoff (0) and cut off
  // every point of a minimisation with a positive objective.
  if (set.cutoff_flag == 0 && set.known_level == 0 && rp->mip_usecutoffobj) {
    set.cutoff_flag = rp->mip_usecutoffobj;
    set.cutoff = rp->mip_cutoffobj;
  }
  if (r.caller_kind == -1 || r.caller_kind == 7) return;
  const int level = nested_child_heulevel(rp->mip_heulevel, red->nvars, ipdata_count_ints(red),
                                          m->nvars, r.nint_sub);
  rp->mip_heulevel = level;
  m->BandBPam_->mip_heulevel = level;
}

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
  r.nint_sub = ipdata_count_ints(m);
  if (set.prelevel == 0) return 1;
  const double tl = set.time_limit > 0 ? 0.9 * set.time_limit : -1;
  m->mipsol->new_ipsol = 0;
  if (set.share_mode != 0) prime_block(m->mipsol, r);
  if (set.known_level < 2) {
    if (set.known_level == 0) m->mipsol->mip_obj = set.cutoff;
  }
  void *cb = m->cb_mip;
  m->cb_mip = nullptr;
  if (p->mip_printlevel > 8) ZQlogmod(m, 1, "\nPresolving internal B&B, prelevel:%d", set.prelevel);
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
    if (m->mipsol->MIPstatus == ZQ_STATUS_OPTIMAL && set.share_mode >= 2) {
      m->mipsol->mip_bestbound = m->mipsol->mip_obj;
      set_gaps(m->mipsol);
    }
    return 0;
  }
  if (outcome == 3) {
    *presolved = 1;
    *rc = nested_presolve_map_back(m, nullptr, r.record);
    if (!*rc) m->mipsol->MIPstatus = ZQ_STATUS_OPTIMAL;
    return 0;
  }
  presolved_levels(r);
  return 1;
}

// Step 6 after the load: the user cutoff and the caller's values.
void after_load(nested_run &r, ZQmodel *solve) {
  bnbdata *b = r.child;
  const internal_bnb_settings &set = *r.set;
  const double sense = sense_of(r.sub);
  if (set.known_level < 2 && set.cutoff_flag > 0) {
    b->usecutoffobj = set.cutoff_flag;
    b->cutoffobj = set.cutoff;
  }
  b->approx_gap = set.load_arg_c;
  b->approx_time = set.load_arg_d;
  b->sollim = set.solution_limit;
  if (!r.reduced) return;
  ZQmipsol *rs = solve->mipsol;
  if (!rs) return;
  if (r.set->share_mode != 0) prime_block(rs, r);
  if (rs->MIPstatus == ZQ_STATUS_FEASIBLE) {
    // The reduced model already holds a feasible point: its objective
    // bounds the child from the start.
    const double v = rs->mip_obj;
    if (!b->usecutoffobj || sense * v < sense * b->cutoffobj) b->cutoffobj = v;
    b->usecutoffobj = std::max(b->usecutoffobj, 2);
  }
}

// Step 8: what the child takes from the caller.
void share_with_child(nested_run &r, ZQmodel *solve) {
  bnbdata *b = r.child;
  const internal_bnb_settings &set = *r.set;
  const double sense = sense_of(r.sub);
  b->stop_flag = *r.stop_code;
  if (r.stop_data) b->stop_data[0] = r.stop_data[0], b->stop_data[1] = r.stop_data[1];
  b->nested = 1;
  b->nodepool_init = std::max(b->nodepool_init / 2, 1);
  b->parent_info = set.load_arg_a;
  if (set.time_limit > 0) {
    b->has_timlim = 1;
    b->timlim = set.time_limit;
    b->timlim2 = set.time_limit_b;
  }
  if (set.aopt_time > 0) b->aopttimlim = set.aopt_time;
  if (set.share_mode != 0) {
    start_counters(b, r.cnt);
    b->parent_bound = sense * *r.bound;
    b->best_bound = std::max(b->best_bound, b->parent_bound);
    b->sub_kind = r.caller_kind == -1 ? 0 : set.share_mode;
    b->parent_nodes = set.active_nodes;
    prime_block(solve->mipsol, r);
  } else {
    b->maxnum_mip_sol_storage = 0;
  }
  b->heu_budget = set.load_arg_b;
  b->nest_depth = (r.caller ? r.caller->nest_depth : 0) + 1;
  if (r.caller) b->nest_depth_max = r.caller->nest_depth_max;
  if (set.share_mode < 2) {
    ZQmipsol *outer = r.caller ? r.caller->outer_mipsol : nullptr;
    b->outer_mipsol = outer ? outer : r.sub->mipsol;
  }
  b->cutoff = std::min(b->cutoff, set.incumbent_cap);
}

// Steps 6 to 10: load the child and set its limits and effort.
int load_child(nested_run &r, lt_time start) {
  ZQmodel *m = r.sub;
  internal_bnb_settings &set = *r.set;
  ZQmodel *solve = r.reduced ? r.reduced : m;
  ZQmodel *full = r.reduced ? m : nullptr;
  BandBPam *p = m->BandBPam_;
  solve->NLPPam_->nlp_printlevel = 0;
  m->NLPPam_->nlp_printlevel = 0;
  const double addcutper = p->mip_addcutper;
  if (set.cutoff_flag <= 1) p->mip_addcutper = std::min(p->mip_addcutper, 1.0);
  if (p->mip_printlevel > 8)
    ZQlogmod(m, 1, "\nCreating new tree on p:0x%p (0x%p), ncons:%d, nvars:%d",
             static_cast<void *>(solve), static_cast<void *>(m), solve->ncons, solve->nvars);
  const BandBPam *pam = full ? full->BandBPam_ : solve->BandBPam_;
  int rc = bnb_load(r.child, solve, full, solve->BandBPam_, pam, start, set.print_level, 1, start,
                    nullptr, r.buf);
  p->mip_addcutper = addcutper;
  r.loaded = true;
  if (rc) return rc;
  bnbdata *b = r.child;
  after_load(r, solve);
  nested_reduce_effort(b, solve, set);
  if (r.reduced && solve->mipsol && m->mipsol) {
    std::copy(std::begin(m->mipsol->cut_counts), std::end(m->mipsol->cut_counts),
              std::begin(solve->mipsol->cut_counts));
    solve->mipsol->tot_time = m->mipsol->tot_time;
    solve->mipsol->heu_time = m->mipsol->heu_time;
  }
  share_with_child(r, solve);
  if (set.time_limit > 0) {
    const int t = timelapsed(m, start, 5, 1, set.time_limit);
    if (t > 0) return ZQERR_TIME_LIMIT;
    if (t < 0) return ZQERR_USER_INTERRUPT;
  }
  work_budget(b, set);
  nested_pump_choice(b, set, r.caller_kind);
  b->caller_flag = r.caller_flag;
  // A model without a profiler behaves the same: only an existing one is shared.
  if (full && full->prof_regions)
    if (int prc = ZQIprofHook(solve, full)) return prc;
  return 0;
}

bool holds_point(const bnbdata *b) {
  return b->bnb_status == BNB_INCUMBENT || b->bnb_status == BNB_OPTIMAL ||
         b->bnb_status == BNB_TOL_MET;
}

// A child whose search holds no point below the cap the caller put on its
// cutoff proved no more than that no point of its model beats the cutoff:
// the nodes it pruned by the cutoff, and the fixings it drew from it, say
// nothing about the points above it. Its search takes a first point
// whatever its value (an integral son's relaxation, a heuristic's point)
// and then reads the tree as closed at that point, but the tree was pruned
// by the cap, not by the point. So its bound is the cutoff at most: a
// higher one (the point's value, or the least bound of its last nodes) is
// not the model's.
void cap_bound_by_cutoff(bnbdata *b, double sense, double cap, ZQmipsol *block) {
  const bool beats_cap = holds_point(b) && sense * b->best_obj <= cap;
  if (beats_cap || !(b->cutoff < 1e30) || !(b->best_bound > b->cutoff)) return;
  b->best_bound = b->cutoff;
  if (!block) return;
  block->mip_bestbound = sense * b->cutoff;
  set_gaps(block);
}

// What the child proved of its own model (minimisation sense): no point of
// it lies below the value returned. When its tree ran empty, its bound says
// so (every node it pruned held nothing below its cutoff). But the
// optimality test may also have closed it, with nodes still open, once its
// point (or the cutoff value it carried) lay within the optimality
// tolerances of a bound, its own or the caller's; its bound was then
// raised to that point's value. So below a point or cutoff value v it held
// it proved only what the test allows: nothing below v less the absolute
// tolerance, nor below v less the relative one (r max(|v|, |b|, 1) with
// b <= v gives at most r max(|v|, 1) / (1 - r)). A tolerance of 1 or more
// proves nothing.
// A child that settled infeasible without a point or a cutoff value had no
// test to close it early: nothing of its model lies below its cutoff.
double proved_bound(const bnbdata *b, double sense) {
  const bool point = holds_point(b);
  if (!point && !b->usecutoffobj)
    return b->bnb_status == BNB_INFEASIBLE ? std::fmax(b->best_bound, b->cutoff) : b->best_bound;
  double v = point ? sense * b->best_obj : 1e30;
  if (b->usecutoffobj) v = std::fmin(v, sense * b->cutoffobj);
  if (!(std::fabs(v) < 1e30)) return b->best_bound;
  const double r = b->relopttol;
  if (!(r < 1)) return -1e30;
  const double slack = std::fmax(b->absopttol, r * std::fmax(std::fabs(v), 1.0) / (1 - r));
  return std::fmin(b->best_bound, v - slack - 1e-9 * (std::fabs(v) + 1));
}

// Steps 11 and 12: run the child and hand its work back.
int run_child(nested_run &r) {
  ZQmodel *m = r.sub;
  ZQmodel *solve = r.reduced ? r.reduced : m;
  bnbdata *b = r.child;
  const double sense = sense_of(m);
  int rc = bnb_solve(b, 0);
  if (r.reduced && solve->stop_flag) m->stop_flag = 1;
  if (!rc && (b->stop_flag || solve->stop_flag)) rc = ZQERR_USER_INTERRUPT;
  if (b->best_bound <= -1e30 && r.set->cutoff_flag) b->best_bound = sense * r.set->cutoff;
  cap_bound_by_cutoff(b, sense, r.set->incumbent_cap, solve->mipsol);
  r.set->final_bound = proved_bound(b, sense);
  write_counters(b, r.cnt);
  if (r.caller_kind != -1) {
    *r.stop_code = b->stop_flag;
    if (r.stop_data) r.stop_data[0] = b->stop_data[0], r.stop_data[1] = b->stop_data[1];
  }
  if (r.reduced && m->mipsol && solve->mipsol) {
    m->mipsol->tot_time = solve->mipsol->tot_time;
    m->mipsol->heu_time = solve->mipsol->heu_time;
  }
  if (r.set->share_mode >= 2) {
    if (b->best_bound > -1e30) *r.bound = sense * std::max(sense * *r.bound, b->best_bound);
    if (r.reduced && m->mipsol) {
      m->mipsol->mip_bestbound = sense * b->best_bound;
      set_gaps(m->mipsol);
      m->mipsol->lp_count = b->lp_solves;
      m->mipsol->branch_count = b->branches;
      m->mipsol->sim_iter = b->iter_sim;
      m->mipsol->bar_iter = b->iter_ipm;
      m->mipsol->nlp_iter = b->iter_nlp;
    }
  }
  return rc;
}

// Step 13 for a loaded child: statuses and the point in the sub-model.
int hand_back(nested_run &r, int *proven) {
  ZQmodel *m = r.sub;
  ZQmodel *solve = r.reduced ? r.reduced : m;
  settle_outcome(solve, r.child, proven);
  if (!r.reduced) return 0;
  const int rc = nested_presolve_map_back(m, r.reduced, r.record);
  if (m->mipsol && solve->mipsol) {
    m->mipsol->MIPstatus = solve->mipsol->MIPstatus;
    m->mipsol->mip_obj = solve->mipsol->mip_obj;
  }
  return rc;
}

// Steps 1 and 2 before the presolve: the rule switch and the block.
int open_call(nested_run &r) {
  ZQmodel *sub = r.sub;
  const internal_bnb_settings &set = *r.set;
  BandBPam *p = sub->BandBPam_;
  r.child = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!r.child) return ZQERR_OUT_OF_MEMORY;
  if (r.caller_kind == -1) *r.bound = -1e30 * sense_of(sub);
  ZQfreeSolverMemory(sub);
  if (p->mip_nodeselrule == 4 && set.allow_rule_switch &&
      (set.cutoff_flag <= 0 ||
       std::fabs(sense_of(sub) * set.cutoff - *r.bound) > 0.01 * (std::fabs(set.cutoff) + 1)))
    p->mip_nodeselrule = 6;
  return sub->mipsol ? ZQmipreallocateSolution(sub) : ZQmipallocateSolution(sub);
}

}  // namespace

int internal_bnbSolve(ZQmodel *sub, internal_bnb_settings *set, int *lp_count, int *branch_count,
                      double *sim_iter, double *bar_iter, double *nlp_iter, int *cnt_a,
                      int *cnt_b, int *cnt_c, double *bound, int *proven, int *presolved,
                      int *stop_code, int *stop_data, void *caller_cgraph, bnbdata *caller,
                      char *buf, int caller_flag, int caller_kind) {
  (void)caller_cgraph;
  if (!sub || !set || !bound || !proven || !presolved || !stop_code || !lp_count ||
      !branch_count || !sim_iter || !bar_iter || !nlp_iter || !cnt_a || !cnt_b || !cnt_c)
    return ZQERR_ILLEGAL_NULL_POINTER;
  if (!sub->BandBPam_ || !sub->NLPPam_) return ZQERR_MODEL_NOT_LOADED;
  const lt_time start = lt_get_realtime();
  set->final_bound = -1e30;
  const sub_saved saved = remember(sub);
  *proven = *presolved = 0;
  BandBPam *p = sub->BandBPam_;
  if (p->mip_printlevel > 8) log_start(sub);
  nested_run r{};
  r.sub = sub, r.set = set, r.bound = bound, r.stop_code = stop_code, r.buf = buf;
  r.stop_data = stop_data, r.caller = caller, r.caller_flag = caller_flag;
  r.caller_kind = caller_kind;
  r.cnt = {lp_count, branch_count, sim_iter, bar_iter, nlp_iter, cnt_a, cnt_b, cnt_c};
  int rc = open_call(r);
  if (!rc && prime_and_presolve(r, presolved, &rc) && !rc) rc = load_child(r, start);
  if (!rc && r.loaded) {
    // A stopped child may still hold a point: it is handed back all the same.
    rc = run_child(r);
    const int hb = hand_back(r, proven);
    if (!rc) rc = hb;
  }
  if (r.loaded) bnb_unload(r.child);
  std::free(r.child);
  if (r.record) nested_presolve_release(&r.record);
  if (r.reduced) ZQdeleteModel(&r.reduced);
  if (p->mip_printlevel > 8) ZQlogmod(sub, 1, "\nExiting internal B&B, err:%d", rc);
  put_back(sub, saved);
  return rc;
}
