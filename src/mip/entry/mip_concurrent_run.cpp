// The concurrent MIP run behind ZQsolveMIPCC: the caller's model and n - 1
// full copies are each solved by the serial MIP solver on their own thread,
// configured by the host's strategies or by built-in ones (branching and
// node-selection variants, or branching-priority lists). The threads share
// the best incumbent through the run record and the race's signals through
// the progress callback of the concurrent LP run; afterwards the best
// result goes to the caller's model and every setting is put back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mip/entry/mip_concurrent.h"
#include "mip/mip_state.h"
#include "optimize/concurrent_run.h"
#include "tarvo.h"

namespace {

constexpr int kParamUnread = -99;  // a saved parameter that was never read
constexpr int kRunInterrupted = ZQERR_USER_INTERRUPT;
constexpr int kInfoNumSemicont = 11002;
constexpr int kInfoNumSets = 11003;
constexpr int kInfoRelGap = 11358;
constexpr int kModeDefaults = 0;      // registered strategies or the standard defaults
constexpr int kModePriorities = 1;    // registered strategies or the priority lists
constexpr int kMaxTableThread = 9;    // last thread index of the default strategy table
constexpr int kInsSolLevelAbove = 3;  // print level above which the insertion line is logged

bool mip_usable_status(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_FEASIBLE;
}
bool mip_completed_status(int s) { return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL; }

// One row of the default strategy table; kKeep leaves a parameter alone.
constexpr int kKeep = -1000;
struct StrategyRow {
  int sbl, trl, dir, rule, node, prio, heu, sbn;
};
constexpr StrategyRow kStrategyTable[kMaxTableThread + 1] = {
    {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep},
    {1, 1, 1, 1, 1, kKeep, 5, 10},
    {5, kKeep, 2, 2, 4, 4, 10, 5},
    {10, kKeep, 2, 2, 3, kKeep, 15, kKeep},
    {kKeep, kKeep, 0, 0, 4, 4, 4, kKeep},
    {kKeep, kKeep, 1, 0, 4, kKeep, 10, kKeep},
    {kKeep, kKeep, 2, 0, 4, 4, 12, kKeep},
    {kKeep, kKeep, 0, 0, 6, kKeep, 14, kKeep},
    {kKeep, kKeep, 0, 0, 5, kKeep, 16, kKeep},
    {kKeep, kKeep, 0, 0, 5, 4, 18, kKeep},
};

}  // namespace

int ZQI_Default_CCMIP_Strategy_Thread_cb(ZQmodel *model, int i, ccdata *) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (i <= 0 || i > kMaxTableThread) return 0;
  const StrategyRow &r = kStrategyTable[i];
  const std::pair<int, int> settings[] = {
      {ZQ_IPARAM_MIP_STRONGBRANCHLEVEL, r.sbl}, {ZQ_IPARAM_MIP_TREEREORDERLEVEL, r.trl},
      {ZQ_IPARAM_MIP_BRANCHDIR, r.dir},         {ZQ_IPARAM_MIP_BRANCHRULE, r.rule},
      {ZQ_IPARAM_MIP_NODESELRULE, r.node},      {ZQ_IPARAM_MIP_BRANCH_PRIO, r.prio},
      {ZQ_IPARAM_MIP_HEULEVEL, r.heu},          {ZQ_IPARAM_MIP_STRONGBRANCHDONUM, r.sbn}};
  for (const auto &[id, v] : settings)
    if (v != kKeep) ZQsetModelIntParameter(model, id, v);
  return 0;
}

int ZQI_Default_CCMIP_Strategy_Thread_cb_Pri(ZQmodel *model, int i, ccdata *) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  switch (i) {
    case 1:
      return ZQparaPriorityMostFrac(model, 0);
    case 2:
      return ZQparaPriorityMostFrac(model, 1);
    case 3:
      return ZQparaPriorityRandom(model, 0);
    case 4:
      return ZQparaPriorityRandom(model, 1);
    default:
      return 0;
  }
}

void ZQI_swap_mipsol(ZQmodel *a, ZQmodel *b) {
  std::swap(a->mipsol, b->mipsol);
  // The information items read these figures beside the block.
  mip_model_state *x = a->mip, *y = b->mip;
  if (x && y) {
    std::swap(x->rs_mip_start_code, y->rs_mip_start_code);
    std::swap(x->rs_mip_final_flag, y->rs_mip_final_flag);
    std::swap(x->rs_mip_cur_status, y->rs_mip_cur_status);
    std::swap(x->rs_mip_sol_count, y->rs_mip_sol_count);
    std::swap(x->rs_mip_cur_obj, y->rs_mip_cur_obj);
    std::swap(x->rs_mip_pinf, y->rs_mip_pinf);
    std::swap(x->rs_mip_intinf, y->rs_mip_intinf);
    std::swap(x->rs_mip_red_dims, y->rs_mip_red_dims);
    std::swap(x->rs_mip_row_classes, y->rs_mip_row_classes);
    std::swap(x->rs_mip_sc_links, y->rs_mip_sc_links);
    std::swap(x->rs_mip_bigm_cols, y->rs_mip_bigm_cols);
    std::swap(x->rs_mip_phase, y->rs_mip_phase);
    std::swap(x->rs_mip_fp_count, y->rs_mip_fp_count);
    std::swap(x->rs_mip_fp_value, y->rs_mip_fp_value);
    std::swap(x->rs_mip_times, y->rs_mip_times);
    std::swap(x->rs_mip_bnb_count, y->rs_mip_bnb_count);
    std::swap(x->rs_mip_cut_rounds, y->rs_mip_cut_rounds);
    std::swap(x->rs_mip_node_word, y->rs_mip_node_word);
  }
  b->err_optim = a->err_optim;
}

int fnMipCallback(ZQmodel *model, void *data, double objective, double *x) {
  auto *rec = static_cast<ccthread *>(data);
  ccdata *run = rec->shared;
  if (x) {
    const std::lock_guard<std::mutex> hold(run->incumbent_lock);
    if (run->objsense * run->best_obj > run->objsense * objective) {
      run->best_obj = objective;
      {
        // The thread that sent the terminal signal stays the winner: the
        // others are being stopped on its account, and a point one of them
        // reports while stopping must not stop it in turn.
        const std::lock_guard<std::mutex> fixed(run->update_lock);
        if (!cc_signal_terminal(run->cud_status.load())) run->winner.store(rec->thread_id);
      }
      const int n = std::min(run->nvars, model->nvars);
      std::copy(x, x + n, run->best_x.begin());
      cc_log_thread(run, model, run->print_level, "\nSet new solution by thread #%d, objval:%13g",
                    rec->thread_id, objective);
    }
  }
  double iter = 0, bound = 0, obj = 0, pinf = 0, gap = 0;
  int st = 0, active = 0;
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_DINFO_CUR_ITER, &iter);
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_DINFO_CUR_BEST_BOUND, &bound);
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_IINFO_CUR_STATUS, &st);
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_DINFO_CUR_OBJ, &obj);
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_IINFO_CUR_ACTIVE_COUNT, &active);
  ZQgetProgressInfo(model, ZQLOC_MIP, ZQ_DINFO_SUB_PINF, &pinf);
  ZQgetCallbackInfo(model, ZQLOC_MIP, kInfoRelGap, &gap);
  if (run->continuous == 0) {
    cc_log_line(run, model, run->print_level, false,
                "\nThread%02d: iter:%g, active:%d, pobj:%g, bnd:%g, gap:%g, status:%d",
                rec->thread_id, iter, active, obj, bound, gap, st);
  } else {
    cc_log_thread(run, model, run->print_level, "\niter:%8g, pinf:%.3e, objval:%13g, status:%3d",
                  iter, pinf, obj, st);
  }
  if (!rec->mip_cb || !x) return 0;
  // Threads find incumbents at once; the host hears of them one at a time.
  int r = 0;
  {
    const std::lock_guard<std::mutex> hold(run->host_mip_lock);
    r = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(rec->mip_cb)(model, rec->mip_cb_data, objective, x);
  }
  if (r != 0) {
    run->error.store(kRunInterrupted);
    rec->error = kRunInterrupted;
  }
  return r;
}

int fnMipInsSolCallback(ZQmodel *model, void *data, double *, double) {
  auto *rec = static_cast<ccthread *>(data);
  ccdata *run = rec->shared;
  double v = 0;
  if (ZQgetMIPCallbackInfo(model, ZQ_DINFO_MIP_OBJ, &v) != 0) v = 0;
  double best = 0;
  int from = 0;
  {
    // Read under the lock that writes them, so the pair is consistent.
    const std::lock_guard<std::mutex> hold(run->incumbent_lock);
    best = run->best_obj;
    from = run->winner.load();
  }
  if (run->objsense * v > run->objsense * best)
    cc_log_thread(run, model, run->print_level > kInsSolLevelAbove ? run->print_level : 0,
                  "Get best-known solution %g to thread #%d (from #%d), thread's objval: %g", best,
                  rec->thread_id, from, v);
  return 0;
}

namespace {

// Everything one MIP run owns, released by cc_mip_cleanup on every path.
struct cc_mip_run {
  ZQmodel *model = nullptr;
  int mode = kModeDefaults;
  int n = 1;
  std::vector<ZQmodel *> models;
  std::vector<ccthread> recs;
  ccdata run;
  double *times = nullptr;
  std::atomic<int> skip{0};
  int saved_msw = kParamUnread, saved_mip_pl = kParamUnread, saved_threads = kParamUnread;
  int saved_lp = kParamUnread, saved_nlp = kParamUnread;
  bool have_recs = false;
  bool caller_won = false;  // the caller's own model gave the result
};

void install_run_callbacks(ZQmodel *m, ccthread *rec) {
  ZQsetCallback(m, fnCallback, rec);
  ZQsetMIPCallback(m, fnMipCallback, rec);
  ZQsetMIPCallbackInsMIPSol(m, fnMipInsSolCallback, rec);
}

// The caller's three callback pairs, carried by every record.
void take_host_callbacks(ccthread &rec, const ZQmodel *model) {
  rec.progress_cb = model->cb_progress;
  rec.progress_cb_data = model->cb_progress_data;
  rec.mip_cb = model->cb_mip;
  rec.mip_cb_data = model->cb_mip_data;
  rec.insert_cb = model->cb_ins_mipsol;
  rec.insert_cb_data = model->cb_ins_mipsol_data;
}

void restore_param(ZQmodel *model, int id, int saved) {
  if (saved != kParamUnread) ZQsetModelIntParameter(model, id, saved);
}

void cc_mip_cleanup(cc_mip_run &r) {
  ZQmodel *model = r.model;
  cc_unquiet_caller(&r.run);
  void *progress = model->cb_progress, *progress_data = model->cb_progress_data;
  if (r.have_recs) {
    const ccthread &r0 = r.recs[0];
    model->cb_progress = progress = r0.progress_cb;
    model->cb_progress_data = progress_data = r0.progress_cb_data;
    model->cb_mip = r0.mip_cb;
    model->cb_mip_data = r0.mip_cb_data;
    model->cb_ins_mipsol = r0.insert_cb;
    model->cb_ins_mipsol_data = r0.insert_cb_data;
  }
  if (!r.caller_won && progress)
    reinterpret_cast<ZQ_CALLBACK_FUNC>(progress)(model, ZQLOC_END_OF_SOLVE, progress_data);
  for (size_t i = 1; i < r.models.size(); ++i)
    if (r.models[i]) ZQdeleteModel(&r.models[i]);
  std::free(model->cc_copies);
  model->cc_copies = nullptr;
  model->cc_ncopies = 0;
  std::free(r.times);
  r.times = nullptr;
  restore_param(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, r.saved_msw);
  restore_param(model, ZQ_IPARAM_MIP_NUM_THREADS, r.saved_threads);
  restore_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, r.saved_mip_pl);
  restore_param(model, ZQ_IPARAM_LP_PRINTLEVEL, r.saved_lp);
  restore_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, r.saved_nlp);
}

// Step 2: one multistart thread, a silent MIP solver, one MIP thread.
int cc_mip_settle(cc_mip_run &r) {
  ZQmodel *model = r.model;
  int rc = model_get_int_param(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, &r.saved_msw);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, 1);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_MIP_PRINTLEVEL, &r.saved_mip_pl);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_MIP_NUM_THREADS, &r.saved_threads);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  if (rc) return rc;
  r.n = r.saved_threads;
  r.run.print_level = r.saved_mip_pl;
  return 0;
}

// Step 8: the copies, each with the caller's callbacks in its record.
int cc_mip_make_copies(cc_mip_run &r, int model_status) {
  ZQmodel *model = r.model;
  model->cc_copies = static_cast<ZQmodel **>(std::calloc(r.n - 1, sizeof(ZQmodel *)));
  if (!model->cc_copies) return ZQERR_OUT_OF_MEMORY;
  for (int i = 1; i < r.n; ++i) {
    int rc = 0;
    ZQmodel *copy = ZQcopyModel(model, &rc);
    if (!copy) return rc ? rc : ZQERR_OUT_OF_MEMORY;
    r.models[i] = copy;
    model->cc_copies[i - 1] = copy;
    model->cc_ncopies = i;
    if (!copy->cc_strategy_data) copy->cc_strategy_data = model->cc_strategy_data;
    copy->cc_parent = model;
    copy->SplexPam_->inConcurrent = 1;
    ccthread &rec = r.recs[i];
    rec = r.recs[0];  // the caller's callbacks, saved before the run's were installed
    rec.status = model_status;
    install_run_callbacks(copy, &rec);
  }
  return 0;
}

// Step 9: the strategy of every thread.
void cc_mip_strategies(cc_mip_run &r, bool integer_model) {
  ZQmodel *model = r.model;
  const bool slots = model->cc_nslots > 0;
  for (int i = 0; i < r.n; ++i) {
    ZQmodel *m = r.models[i];
    if (!slots && r.mode == kModeDefaults) {
      if (integer_model)
        ZQI_Default_CCMIP_Strategy_Thread_cb(m, i, &r.run);
      else
        ZQI_Default_CCLP_Strategy_Thread_cb(m, i, &r.run, &r.recs[i]);
    } else if (!slots) {
      ZQI_Default_CCMIP_Strategy_Thread_cb_Pri(m, i, &r.run);
    } else if (int read = cc_apply_slot(model, m, i, r.run.print_level, r.mode == kModeDefaults)) {
      r.skip.store(read);
    }
  }
}

// Steps 10 to 12: the race and its closing lines.
void cc_mip_race(cc_mip_run &r) {
  const int n = r.n;
  const int pl = r.run.print_level;
  for (int i = 1; i < n; ++i) ZQsetModelIntParameter(r.models[i], ZQ_IPARAM_ALLOW_CNTRLBREAK, 0);
  ZQlogmod(r.model, pl, "\nConcurrent MIP run started..\n");
  cc_quiet_models(&r.run, r.models.data(), n);
#pragma omp parallel for schedule(static) num_threads(n)
  for (int i = 0; i < n; ++i) {
    if (r.skip.load()) continue;
    ccthread &rec = r.recs[i];
    rec.thread_id = i;
    const double t0 = ZQgetTic();
    rec.error = ZQsolveMIPSerial(r.models[i], &rec.status);
    r.times[i] += ZQgetTic() - t0;
  }
  // The closing progress lines go to the caller's log like the race's own.
  for (int i = 0; i < n; ++i) fnMipCallback(r.models[i], &r.recs[i], 0.0, nullptr);
  cc_unquiet_caller(&r.run);
  ZQlogmod(r.model, pl, "\n\nConcurrent run terminated..\n");
  for (int i = 0; i < n; ++i)
    ZQlogmod(r.model, pl, "\nThread-id:%d, status: %2d, error: %d", r.recs[i].thread_id,
             r.recs[i].status, r.recs[i].error);
}

int mip_status_of(ZQmodel *m) {
  int st = ZQ_STATUS_UNKNOWN;
  if (model_get_info(m, ZQ_IINFO_MIP_STATUS, &st) != 0) return ZQ_STATUS_UNKNOWN;
  return st;
}

// A completed solve outranks an incumbent left by a stopped thread: when
// the marked winner holds only a feasible point (its incumbent was the best
// seen, then another thread proved optimality), the first completed thread
// that solved without error takes its place.
void cc_mip_prefer_completed(cc_mip_run &r) {
  if (mip_completed_status(mip_status_of(r.models[r.run.winner.load()]))) return;
  for (int i = 0; i < r.n; ++i)
    if (r.recs[i].error == 0 && mip_completed_status(mip_status_of(r.models[i]))) {
      r.run.winner.store(i);
      return;
    }
}

// Step 13: the best objective of the winner's status; near-ties go to the
// clearly smaller relative gap.
void cc_mip_choose(cc_mip_run &r) {
  cc_mip_prefer_completed(r);
  ZQmodel *w = r.models[r.run.winner.load()];
  const int st = mip_status_of(w);
  if (!mip_usable_status(st)) return;
  double a = 0, rel = 0, obj = 0, gbest = 0;
  model_get_dou_param(r.model, ZQ_DPARAM_MIP_ABSOPTTOL, &a);
  model_get_dou_param(r.model, ZQ_DPARAM_MIP_RELOPTTOL, &rel);
  if (model_get_info(w, ZQ_DINFO_MIP_OBJ, &obj) != 0) return;
  model_get_info(w, kInfoRelGap, &gbest);
  double best = r.run.objsense * obj;
  for (int i = 0; i < r.n; ++i) {
    double g = 0;
    if (mip_status_of(r.models[i]) != st) continue;
    if (model_get_info(r.models[i], ZQ_DINFO_MIP_OBJ, &obj) != 0) continue;
    model_get_info(r.models[i], kInfoRelGap, &g);
    const double v = r.run.objsense * obj;
    if (v < best - a) {
      best = v;
      r.run.winner.store(i);
      if (g < gbest - rel) gbest = g;
    } else if (v <= best + a && g < gbest - rel) {
      gbest = g;
      r.run.winner.store(i);
    }
  }
}

// The run's result: the read error of a skipped run, an interrupt before
// any terminal status, the winning thread's error, or a thread's error when
// every thread failed.
int cc_mip_result(const cc_mip_run &r) {
  if (r.skip.load()) return r.skip.load();
  if (r.run.error.load() == kRunInterrupted && !cc_signal_terminal(r.run.cud_status.load()))
    return kRunInterrupted;
  const int w = r.run.winner.load();
  if (r.recs[w].error == 0) return 0;
  for (int i = 0; i < r.n; ++i)
    if (r.recs[i].error == 0 && mip_usable_status(mip_status_of(r.models[i]))) return 0;
  return r.recs[w].error;
}

// Step 17: a continuous model's LP block carries the MIP result.
void cc_mip_to_lp_block(ZQmodel *model) {
  double tot = 0, obj = 0, bnd = 0, pfeas = 0;
  int sim = 0, bar = 0, nlp = 0;
  model_get_info(model, ZQ_DINFO_MIP_TOT_TIME, &tot);
  model_get_info(model, ZQ_IINFO_MIP_SIM_ITER, &sim);
  model_get_info(model, ZQ_IINFO_MIP_BAR_ITER, &bar);
  model_get_info(model, ZQ_IINFO_MIP_NLP_ITER, &nlp);
  model_get_info(model, ZQ_DINFO_MIP_OBJ, &obj);
  model_get_info(model, ZQ_DINFO_MIP_BESTBOUND, &bnd);
  model_get_info(model, ZQ_DINFO_MIP_PFEAS, &pfeas);
  const int st = mip_status_of(model);
  const int secs = static_cast<int>(tot);
  ZQloadSolutionInfo(model, nullptr, &secs, &sim, &bar, &nlp, &st, &st, nullptr, &obj, &bnd, &pfeas,
                     &pfeas);
}

// Steps 14 to 18: the caller takes the winner's blocks and the run's times.
int cc_mip_hand_over(cc_mip_run &r, int *status) {
  ZQmodel *model = r.model;
  const int pl = r.run.print_level;
  if (pl != 0) cc_workload_report(model, "\nConcurrent MIP", r.times, r.n);
  const int w = r.run.winner.load();
  r.caller_won = w == 0;
  if (w != 0) {
    ZQI_swap_mipsol(r.models[w], model);
    ZQI_swap_sol(r.models[w], model);
    model_free_glp(model);
  }
  if (model->mipsol) {
    model->mipsol->cc_nthreads = r.n;
    std::free(model->mipsol->thread_times);
    model->mipsol->thread_times = r.times;
    r.times = nullptr;
  }
  if (status) *status = mip_status_of(model);
  if (r.run.continuous == 1) cc_mip_to_lp_block(model);
  const int rc = cc_mip_result(r);
  model->err_optim = rc;
  if (pl != 0) ZQI_DispSolStatsMIP(model);
  return rc;
}

int cc_mip_body(cc_mip_run &r, int *status) {
  ZQmodel *model = r.model;
  int nvars = 0, ncont = 0, nsc = 0, nsets = 0, model_status = ZQ_STATUS_UNKNOWN, sense = 1;
  int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &nvars);
  if (!rc) rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont);
  if (!rc) rc = model_get_info(model, kInfoNumSemicont, &nsc);
  if (!rc) rc = model_get_info(model, kInfoNumSets, &nsets);
  if (!rc) rc = cc_mip_settle(r);
  if (rc) return rc;
  const int pl = r.run.print_level;
  if (r.n < 2) {
    ZQlogmod(model, pl, "\nConcurrent threads is %d, switching to serial MIP solver.", r.n);
    r.n = 1;
    return ZQsolveMIPSerial(model, status);
  }
  if (model->cc_nslots == 0) {
    ZQlogmod(model, pl, "\nWarning: Concurrent strategy-callbacks are not set.");
    ZQlogmod(model, pl, "\nWarning: Concurrent runs will use default strategies..\n");
  }
  const int n = r.n;
  r.models.assign(n, nullptr);
  r.recs.assign(n, ccthread{});
  r.times = static_cast<double *>(std::calloc(n, sizeof(double)));
  if (!r.times) return ZQERR_OUT_OF_MEMORY;
  r.models[0] = model;
  ccthread &r0 = r.recs[0];
  take_host_callbacks(r0, model);
  r0.shared = &r.run;
  r.have_recs = true;
  install_run_callbacks(model, &r0);
  const bool integer_model = nvars != ncont || nsc != 0 || nsets != 0;
  r.run.cud_status.store(ZQ_STATUS_UNKNOWN);
  r.run.continuous = integer_model ? 0 : 1;
  if ((rc = model_get_int_param(model, ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE, &r.run.flags)))
    return rc;
  if ((rc = model_get_info(model, ZQ_IINFO_MODEL_STATUS, &model_status))) return rc;
  if ((rc = model_get_info(model, ZQ_IINFO_OBJSENSE, &sense))) return rc;
  r0.status = model_status;
  r.run.nvars = nvars;
  r.run.objsense = sense;
  r.run.best_x.assign(nvars, 0.0);
  r.run.best_obj = sense * kCcNoObjective;
  rc = model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &r.saved_lp);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, &r.saved_nlp);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  if (!rc) rc = cc_mip_make_copies(r, model_status);
  if (rc) return rc;
  cc_mip_strategies(r, integer_model);
  cc_mip_race(r);
  cc_mip_choose(r);
  return cc_mip_hand_over(r, status);
}

}  // namespace

int ZQI_solveMIPGenericCC(ZQmodel *model, int *status, int mode) {
  if (!model || !model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  cc_mip_run r;
  r.model = model;
  r.mode = mode;
  int rc = 0;
  try {
    rc = cc_mip_body(r, status);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  cc_mip_cleanup(r);
  return rc;
}

extern "C" ZQ_API int ZQsolveMIPCC(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  int saved_ipm = kParamUnread, saved_msw = kParamUnread, strategy = 0;
  int rc = model_get_int_param(model, ZQ_IPARAM_IPM_NUM_THREADS, &saved_ipm);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_IPM_NUM_THREADS, 1);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, &saved_msw);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, 1);
  const int was_running = model->SplexPam_->inConcurrent;
  model->SplexPam_->inConcurrent = 1;
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_MIP_CONCURRENT_STRATEGY, &strategy);
  if (!rc) {
    if (status) *status = mip_status_of(model);
    if (strategy == ZQ_STRATEGY_USER) {
      rc = ZQI_solveMIPGenericCC(model, status, kModeDefaults);
    } else if (strategy == ZQ_STRATEGY_PRIMIP || strategy == ZQ_MTMODE_FREE) {
      rc = ZQI_solveMIPGenericCC(model, status, kModePriorities);
      if (status) *status = mip_status_of(model);
    } else {
      ZQlogmod(model, 1, "\nConcurrent MIP strategy %d is not available.", strategy);
      rc = ZQERR_NOT_SUPPORTED;
    }
  }
  model->SplexPam_->inConcurrent = was_running;
  restore_param(model, ZQ_IPARAM_IPM_NUM_THREADS, saved_ipm);
  restore_param(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, saved_msw);
  return rc;
}
