// ZQsolveMIP2: the library's own mixed-integer solve of one model on the
// caller's thread.
//
// A fixed pipeline: set aside the continuous solution block and the
// parameter records, reformulate, check start points, run the
// pre-relaxation heuristic, try a block decomposition, presolve, run the
// no-objective heuristic, load and run the branch and bound, set the final
// status and error code, log, and put back everything set aside - on every
// path, failures included. Stages whose subsystems are missing are neutral
// (listed in mip_entry.h). Each phase is its own function; the driver record
// `mip_run` carries what the phases share.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "env/param_records.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/ipdata.h"
#include "mip/entry/mip_entry.h"
#include "mip/entry/mip_profile.h"
#include "mip/mip_state.h"
#include "mip/entry/sets_reform.h"
#include "mip/entry/start_points.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_pre_solve.h"
#include "optimize/concurrent_run.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

struct mip_run {
  // Caller and timing.
  ZQmodel *model;      // the caller's model (the solve model: no presolve is built)
  int *status;         // caller's status word, may be null
  lt_time start;       // wall-clock start of the caller's entry
  int printlevel;      // ZQ_IPARAM_MIP_PRINTLEVEL
  // Saved state, restored on every exit.
  SplexPam splex;      // copy of the model's SplexPam
  SolverPam solver;    // copy of the model's SolverPam
  BandBPam bandb;      // copy of the model's BandBPam
  NLPPam nlp;          // copy of the model's NLPPam
  bool saved;          // the four copies are taken
  bool reformed;       // bnb_add_sets_prob ran and bnb_del_sets_prob is due
  ZQsol *saved_sol;    // continuous solution block found on entry
  bool sol_aside;      // saved_sol is set aside
  // Search.
  bnbdata *bnb;        // branch-and-bound record (owned)
  bool loaded;         // bnb_load succeeded and bnb_unload is due
  int nip;             // integer columns
  int limit_flag;      // a limit stopped the search
  char buf[1024];      // message buffer of the driver and the search record
  int use_start;       // the caller allows the stored start points
  int known;           // a start point became the incumbent (start_points.h)
  mip_prof_timer *prof;  // profiler region of the whole solve, closed before the tables print
};

void log_line(mip_run &r, const char *text) {
  ZQmodel *m = r.model;
  if (r.printlevel > 0 && m->cb_log) ZQlogmod(m, 1, "%s", text);
}

template <class... A>
void logf(mip_run &r, const char *fmt, A... args) {
  if (r.printlevel <= 0 || !r.model->cb_log) return;
  std::snprintf(r.buf, sizeof r.buf, fmt, args...);
  log_line(r, r.buf);
}

// Steps 4 to 9: set aside and prepare.
int prepare(mip_run &r) {
  ZQmodel *m = r.model;
  if (r.status) *r.status = ZQ_STATUS_UNKNOWN;
  ZQfreeSolverMemory(m);
  r.splex = *m->SplexPam_;
  r.solver = *m->SolverPam_;
  r.bandb = *m->BandBPam_;
  r.nlp = *m->NLPPam_;
  r.saved = true;
  r.printlevel = m->BandBPam_->mip_printlevel;
  m->NLPPam_->nlp_feaschk = 0;
  m->SplexPam_->solver_iusol = 0;
  r.saved_sol = m->sol;
  m->sol = nullptr;
  r.sol_aside = true;
  if (int rc = ZQallocateSolution(m)) return rc;
  BandBPam *bp = m->BandBPam_;
  bp->mip_feastol = m->SplexPam_->solver_feastol;
  if (m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0)
    bp->mip_feastol = std::max(m->NLPPam_->nlp_feastol, m->SplexPam_->solver_feastol);
  m->SplexPam_->inMIP = 1;
  r.reformed = true;
  if (int rc = bnb_add_sets_prob(m, nullptr)) return rc;
  r.nip = ipdata_count_ints(m);
  if (r.nip < 0) return ZQERR_INTERNAL_ERROR;
  return mip_start_points_stage(m, r.buf, &r.known, r.printlevel, r.nip, r.start, r.use_start);
}

// An incumbent the presolve's rounding installed on the model that is then
// searched as loaded: its objective is the cutoff in force, so a search
// that finds nothing strictly better proves it optimal (as for a start
// point that became the incumbent).
bool presolve_incumbent(const ZQmodel *m) {
  const ZQmipsol *s = m->mipsol;
  const BandBPam *bp = m->BandBPam_;
  if (!s || !s->mip_x || s->MIPstatus != ZQ_STATUS_FEASIBLE || bp->mip_usecutoffobj != 2)
    return false;
  return std::fabs(bp->mip_cutoffobj - s->mip_obj) <= 1e-9 * (1.0 + std::fabs(s->mip_obj));
}

// The loaded model whose presolve stage runs on this thread: the search of
// its reduced model, which shares its profiler, is the rest of its solve.
thread_local const ZQmodel *t_presolving = nullptr;

bool presolved_search(const ZQmodel *m) {
  const ZQmodel *p = t_presolving;
  return p && p != m && m->prof_regions && m->prof_regions == p->prof_regions;
}

// Step 12: the pre-relaxation heuristic, before any LP, when the host asks
// for one of its levels (1 to 3; at -1, "solver decides", the solve goes
// without it). A point it reports optimal ends the solve; a feasible one is
// the incumbent the search starts from, with its objective as the cutoff.
// Nested solves skip it, and so does the search of a presolved model (the
// rest of its loaded model's solve, which ran it already).
int pre_relax_stage(mip_run &r, int *solved) {
  ZQmodel *m = r.model;
  const BandBPam *bp = m->BandBPam_;
  if (bp->mip_preheu_level <= 0 || !m->mipsol || m->parent) return 0;
  if (presolved_search(m)) return 0;
  const int status0 = m->mipsol->MIPstatus;
  const double obj0 = m->mipsol->mip_obj;
  int found = 0;
  if (int rc = ZQPreRelaxMIP(m, bp->mip_preheu_level, bp->mip_preheu_pre_level,
                             bp->mip_preheu_print_level, &found))
    return rc;
  const ZQmipsol *s = m->mipsol;
  const int st = s->MIPstatus;
  if (st != ZQ_STATUS_OPTIMAL && st != ZQ_STATUS_FEASIBLE) return 0;
  if (st == status0 && s->mip_obj == obj0) return 0;
  logf(r, st == ZQ_STATUS_OPTIMAL ? "\nOptimal obj value found in MIP prerelax heu=%f"
                                  : "\nFeasible obj value found in MIP prerelax heu=%f",
       s->mip_obj * m->obj_print_mul);
  if (st == ZQ_STATUS_OPTIMAL) *solved = 1;
  else if (presolve_incumbent(m)) r.known = 1;
  return 0;
}

// Steps 14 to 19 without a MIP presolve: the model is solved as loaded.
void presolve_stage(mip_run &r) {
  ZQmodel *m = r.model;
  const int prelevel = m->BandBPam_->mip_prelevel;
  logf(r, "\nOri. size (m, n, nz,  nip): %6d, %6d, %8d,  %6u\n", m->ncons, m->nvars, m->nnz,
       static_cast<unsigned>(r.nip));
  if (prelevel == 0) {
    log_line(r, "\n");
    return;
  }
  log_line(r, "\n");
  log_line(r, "Model not changed.\n");
  logf(r, "\nTime Consumed in probing: %.2f (sec.)\n", 0.0);
  log_line(r, "\n");
}

// Steps 23 to 27: load the search and poll the clock.
int load_search(mip_run &r) {
  ZQmodel *m = r.model;
  r.bnb = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!r.bnb) return ZQERR_OUT_OF_MEMORY;
  r.bnb->msgbuf = r.buf;
  int rc = bnb_load(r.bnb, m, nullptr, m->BandBPam_, m->BandBPam_, r.start, r.printlevel, 0,
                    r.start, m->mip->presolve_cgraph, r.buf);
  r.loaded = true;
  if (rc) return rc;
  if (ZQmipsol *s = m->mipsol) {
    s->tot_time = r.start;
    s->heu_level = 2 * m->BandBPam_->mip_heulevel;
  }
  const double tl = m->BandBPam_->mip_timlim;
  if (tl >= 0) {
    const int t = timelapsed(m, r.start, 5, 1, tl);
    if (t > 0) return ZQERR_TIME_LIMIT;
    if (t < 0) return ZQERR_USER_INTERRUPT;
  }
  const int sub = r.nip != 0 || r.printlevel == 0 ? std::max(r.printlevel - 9, 0) : 1;
  m->NLPPam_->nlp_printlevel = sub;
  if (r.nip != 0 || r.printlevel == 0 || m->nnlp_nnz + m->nnlp_obj_nnz == 0)
    m->SplexPam_->lp_printlevel = sub;
  return 0;
}

void set_gaps(ZQmipsol *s) {
  const double obj = s->mip_obj, bound = s->mip_bestbound;
  s->mip_abs_gap = std::fabs(bound - obj);
  s->mip_rel_gap = s->mip_abs_gap / std::max({std::fabs(obj), std::fabs(bound), 1.0});
}

// The search's relaxations were solved to local optima only, or are
// nonlinear and not declared convex.
bool locally_searched(ZQmodel *m, const bnbdata *b, const ZQmipsol *s) {
  if (s->local_opt) return true;
  const bool general = m->nnlp_nnz > 0 || m->nnlp_obj_nnz > 0;
  return general && b->lp.is_nonlinear && b->lp.nlp_convex != 1;
}

// Steps 28 to 38: run the search and settle the result.
int run_search(mip_run &r) {
  ZQmodel *m = r.model;
  bnbdata *b = r.bnb;
  int code = bnb_solve(b, 1);
  ZQmipsol *s = m->mipsol;
  // Stops of the search, by reason.
  switch (b->stop_reason) {
    case STOP_TIME:
      code = code ? code : ZQERR_TIME_LIMIT, r.limit_flag = 1;
      break;
    case STOP_ITERATIONS:
      code = code ? code : ZQERR_ITER_LIMIT, r.limit_flag = 1;
      break;
    case STOP_SOLVER_UNUSABLE:
      code = code ? code : ZQERR_BAD_SOLVER_TYPE;
      break;
    case STOP_NOT_CONVEX:
    case STOP_ROOT_FAILED:
      code = b->stop_reason == STOP_NOT_CONVEX ? ZQERR_NOT_CONVEX : ZQERR_NUMERIC_INSTABILITY;
      b->stop_reason = STOP_AT_ROOT;
      if (s) s->MIPstatus = ZQ_STATUS_UNKNOWN;
      return code;
    case STOP_DONE:
    case STOP_AT_ROOT:
      break;
    default:
      r.limit_flag = 1;
  }
  if (!s) return code;
  s->MIPstatus = mip_status_of_search(b->bnb_status, s->MIPstatus, false);
  // Relaxations solved to local optima only: the optimum is a local one
  // (the exit makes it global again for a model declared convex).
  if (s->MIPstatus == ZQ_STATUS_OPTIMAL && s->local_opt)
    s->MIPstatus = ZQ_STATUS_LOCAL_OPTIMAL;
  // Nor does an exhausted search whose relaxations a local method solved
  // prove infeasibility: a nonconvex relaxation it called infeasible may
  // hold feasible points.
  if (s->MIPstatus == ZQ_STATUS_INFEASIBLE && locally_searched(m, b, s))
    s->MIPstatus = ZQ_STATUS_LOCAL_INFEASIBLE;
  mip_settle_known_solution(m, r.known);
  if (b->bnb_status >= BNB_INCUMBENT) {
    set_gaps(s);
    zqi_mip_check_point(m);
  }
  return code;
}

// Step 44: the closing log lines of a failed solve.
void log_failure(mip_run &r, int code, bool lsol_stop, int solvertype) {
  ZQmodel *m = r.model;
  if (r.printlevel > 0 && m->cb_log) {
    char text[512] = "";
    ZQgetErrorMessage(m->env, code, text);
    logf(r, "\nError %d: %s\n", code, text);
  }
  if (r.printlevel == 0 || !m->cb_log) return;
  if (code == ZQERR_TIME_LIMIT && lsol_stop)
    log_line(r, "Stopped due to time limit from last MIP sol.\n");
  if (code == ZQERR_INTERNAL_ERROR && (!r.bnb || solvertype == 2)) {
    log_line(r, "Enumeration solver error. \n");
    log_line(r, "\n");
  }
}

// Step 45: the host's callback at the end of the solve and the profiler
// tables.
void closing_reports(mip_run &r) {
  ZQmodel *m = r.model;
  const bool iis_result = m->iisinfo || m->iusinfo;
  if (!model_in_gop(m) && !m->SplexPam_->inStochastic && !(model_in_iis(m) && iis_result))
    timelapsed(m, r.start, 11, 1, -1);
  if (r.printlevel <= 0 || !m->cb_log) return;
  const int level = m->SplexPam_->profiler_level;
  if (level & 2) ZQIprofDisplay(m, -1, -1);
  if (level & 2048) ZQIcounterDisplay(m, -1, -1);
}

// Step 41: the per-thread shares of a search that ran on several threads,
// kept by the statistics owner (the loaded model of a presolved one).
void parallel_workload(mip_run &r) {
  ZQmodel *m = r.model;
  const ZQmodel *owner = m->prof_owner ? m->prof_owner : m;
  const ZQmipsol *s = owner->mipsol;
  if (r.printlevel <= 0 || m->BandBPam_->mip_num_threads <= 1 || !s || !s->thread_load ||
      s->mip_threads <= 1)
    return;
  cc_workload_report(m, "\nParallel MIP", s->thread_load, s->mip_threads);
}

// The conflict graph the presolve left for this solve's search.
void drop_presolve_graph(ZQmodel *m) {
  cgraph *g = static_cast<cgraph *>(m->mip->presolve_cgraph);
  cgraph_destroy(&g);
  m->mip->presolve_cgraph = nullptr;
}

// Steps 40 to 45: the common exit.
int finish(mip_run &r, int code) {
  ZQmodel *m = r.model;
  const bool lsol_stop = r.bnb && r.bnb->has_incumbent == 2;
  const int solvertype = r.bnb ? r.bnb->solvertype : 0;
  if (r.loaded) bnb_unload(r.bnb);
  drop_presolve_graph(m);
  if (r.reformed) bnb_del_sets_prob(m);
  ZQmipsol *s = m->mipsol;
  const lt_time now = lt_get_realtime();
  if (s) s->tot_time = lt_diff_time(&now, &r.start);
  if (s && s->MIPstatus == ZQ_STATUS_LOCAL_OPTIMAL && m->BandBPam_->nlp_convex)
    s->MIPstatus = ZQ_STATUS_OPTIMAL;
  if (r.printlevel > 0 && s && r.bnb) ZQI_DispSolStatsMIP(m);
  parallel_workload(r);
  if (s) {
    s->new_ipsol = 6;
    if (m->cb_progress) timelapsed(m, r.start, 5, 1, -1);
    s->new_ipsol = 0;
  }
  if (r.saved) {
    *m->SplexPam_ = r.splex;
    *m->SolverPam_ = r.solver;
    *m->BandBPam_ = r.bandb;
    *m->NLPPam_ = r.nlp;
  }
  ZQfreeSolverMemory(m);
  if (r.sol_aside) {
    ZQdeleteSolution(&m->sol);
    m->sol = r.saved_sol;
  }
  if (code) log_failure(r, code, lsol_stop, solvertype);
  if (r.status && s) *r.status = s->MIPstatus;
  if (r.prof) r.prof->stop();
  closing_reports(r);
  std::free(r.bnb);
  r.bnb = nullptr;
  // The error line went to the log above, under the print level's rule.
  m->err_optim = code;
  return code;
}

}  // namespace

int ZQsolveMIP2(ZQmodel *model, int *status, lt_time start, int use_start_points) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || !model->SplexPam_ || !model->BandBPam_ ||
      !model->SolverPam_ || !model->NLPPam_)
    return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (!model->prof_regions) {
    if (int rc = ZQIprofNew(model)) return rc;
  }
  // A presolved model shares the loaded model's profiler, whose solve is
  // timed already.
  mip_prof_timer whole;
  if (model->prof_owner == model) whole.start(model, MIP_PROF_MAIN_BNB);
  mip_run *r = static_cast<mip_run *>(std::calloc(1, sizeof(mip_run)));
  if (!r) return ZQERR_OUT_OF_MEMORY;
  r->prof = &whole;
  r->model = model;
  r->status = status;
  r->start = start;
  r->use_start = use_start_points;
  // The solves inside the search run without the host's continuous time
  // limit; the search keeps its own. Handed down, so the host's parameter
  // reads as the host set it during the solve.
  lp_run_settings search_settings;
  search_settings.solver_timlmt = -1.0;
  std::optional<run_settings_scope> search_scope(std::in_place, model, search_settings);
  int code = prepare(*r);
  int solved = 0;
  if (!code) code = pre_relax_stage(*r, &solved);
  if (!code && !solved) {
    code = model->parent ? 0 : zqi_solvemip_decomp(model, -1, &solved);
    // A feasible point known before the presolve (the pre-relaxation's, or
    // one mapped back from its reduced model) puts its objective in force
    // as the cutoff, so the search reports only strictly better points.
    if (!code && !solved && model->mipsol && model->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE &&
        model->mipsol->mip_x) {
      model->BandBPam_->mip_usecutoffobj = 2;
      model->BandBPam_->mip_cutoffobj = model->mipsol->mip_obj;
      r->known = 1;
    }
    if (!code && !solved && model->BandBPam_->mip_prelevel != 0) {
      const ZQmodel *outer = t_presolving;
      t_presolving = model;
      code = mip_pre_serial_stage(model, r->start, r->printlevel, &solved);
      t_presolving = outer;
      if (!code && !solved && presolve_incumbent(model)) r->known = 1;
    } else if (!code && !solved) {
      presolve_stage(*r);
    }
    if (!code && !solved) {
      int interrupted = 0;
      if (model->BandBPam_->mip_heu_drop_obj != 0) {
        const bool had = presolve_incumbent(model);
        if (with_out_obj_heu(model, nullptr, nullptr, model->BandBPam_->mip_prelevel, r->start,
                             r->printlevel, &interrupted) < 0)
          model->mipsol->MIPstatus = ZQ_STATUS_INFEASIBLE;
        // Its point is the incumbent the search starts from, as a start point.
        if (!had && !interrupted && presolve_incumbent(model)) r->known = 1;
      }
      if (interrupted) code = ZQERR_USER_INTERRUPT;
      if (!code && model->mipsol->MIPstatus != ZQ_STATUS_INFEASIBLE) code = load_search(*r);
      if (!code && r->loaded) code = run_search(*r);
    }
  }
  code = finish(*r, code);
  search_scope.reset();
  std::free(r);
  // With the host's settings back: an open answer settled when asked.
  if (!code) mip_settle_inf_or_unb(model, status, start);
  return code;
}

int mip_status_of_search(int bnb_status, int current, bool held_point_counts) {
  switch (bnb_status) {
    case BNB_INCUMBENT:
      return ZQ_STATUS_FEASIBLE;
    case BNB_OPTIMAL:
    case BNB_TOL_MET:
      return ZQ_STATUS_OPTIMAL;
    case BNB_INFEASIBLE:
      return held_point_counts && current == ZQ_STATUS_FEASIBLE ? ZQ_STATUS_OPTIMAL
                                                                : ZQ_STATUS_INFEASIBLE;
    case BNB_UNBOUNDED:
      return ZQ_STATUS_UNBOUNDED;
    case BNB_STATUS_INF_OR_UNB:
      return ZQ_STATUS_INFORUNB;
    default:
      return current;
  }
}
