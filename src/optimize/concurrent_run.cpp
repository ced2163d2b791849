// The concurrent LP run: the caller's continuous model and n - 1 full copies
// race on n threads, each configured by a host strategy or by the default
// strategy of its thread index. The first thread to reach a terminal status
// signals the others through the shared run record, which every thread's
// progress callback reads; the best result of that status is handed to the
// caller's model. The shared records, the signal callback, the solution swap
// and the workload report are also used by the MIP runs.
#include "optimize/concurrent_run.h"

#include <omp.h>

#include <algorithm>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "optimize/optimize.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

constexpr int kParamUnread = -99;     // a saved parameter that was never read
constexpr int kLocPresolveNoLine = 12;  // location without a progress line
constexpr int kRunInterrupted = ZQERR_USER_INTERRUPT;
constexpr int kThreadsPerReportRow = 10;

bool cc_always_terminal(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_LOCAL_OPTIMAL;
}
bool cc_failure_terminal(int s) {
  return s == ZQ_STATUS_INFEASIBLE || s == ZQ_STATUS_UNBOUNDED || s == ZQ_STATUS_INFORUNB ||
         s == ZQ_STATUS_NUMERICAL_ERROR;
}
// A status whose objective may be compared in the choice of the result.
bool cc_usable_status(int s) { return cc_always_terminal(s) || s == ZQ_STATUS_FEASIBLE; }

// Step 1 of the signal protocol: the progress line of the thread.
void cc_progress_line(ZQmodel *model, int location, ccthread *rec, double *iter) {
  ccdata *run = rec->shared;
  double obj = 0, pinf = 0;
  int st = 0;
  ZQgetProgressInfo(model, location, ZQ_DINFO_CUR_ITER, iter);
  ZQgetProgressInfo(model, location, ZQ_DINFO_CUR_OBJ, &obj);
  ZQgetProgressInfo(model, location, ZQ_DINFO_SUB_PINF, &pinf);
  if (ZQgetProgressInfo(model, location, ZQ_IINFO_CUR_STATUS, &st) != 0) return;
  const int level =
      run->continuous == 1 ? run->print_level : (run->print_level > 5 ? run->print_level : 0);
  cc_log_thread(run, model, level, "\niter:%8g, pinf:%.3e, objval:%13g, status:%3d", *iter, pinf,
                obj, st);
}

// Step 3: the thread's own status at this location, 12 when unknown or when
// a failure outcome must not override an announced feasible point.
int cc_thread_status(ZQmodel *model, int location, ccthread *rec, double iter) {
  ccdata *run = rec->shared;
  int st = ZQ_STATUS_UNKNOWN;
  const int item = run->continuous == 1 ? ZQ_IINFO_PRIMAL_STATUS : ZQ_IINFO_MIP_STATUS;
  if (ZQgetCallbackInfo(model, location, item, &st) != 0) return ZQ_STATUS_UNKNOWN;
  const int cud = run->cud_status.load();
  if ((st == ZQ_STATUS_INFEASIBLE || st == ZQ_STATUS_INFORUNB ||
       st == ZQ_STATUS_NUMERICAL_ERROR) &&
      cud == ZQ_STATUS_FEASIBLE) {
    cc_log_thread(run, model, run->print_level,
                  "\nOverwriting terminal signal status:%d -> %d (cud_status:%d), iter:%g", st,
                  ZQ_STATUS_UNKNOWN, ZQ_STATUS_FEASIBLE, iter);
    return ZQ_STATUS_UNKNOWN;
  }
  return st;
}

// Step 4: the first terminal status ends the race.
void cc_send_terminal(ZQmodel *model, ccthread *rec, int st, double iter) {
  ccdata *run = rec->shared;
  const bool keep = (run->flags & kCcKeepRacingOnFailure) != 0;
  if (!cc_always_terminal(st) && !(cc_failure_terminal(st) && !keep)) return;
  // An interior-point proof of infeasibility or unboundedness carries no
  // basis, hence no ray for the host: it lets the simplex threads finish.
  if (cc_failure_terminal(st) && run->continuous == 1 && rec->method == ZQ_METHOD_BARRIER) return;
  const std::lock_guard<std::mutex> hold(run->update_lock);
  if (cc_signal_terminal(run->cud_status.load())) return;  // another thread was first
  cc_log_thread(run, model, run->print_level, "\nSending terminal signal, status: %d, iter:%g", st,
                iter);
  rec->status = st;
  run->winner.store(rec->thread_id);
  run->cud_status.store(st);
}

// Step 5: the process-wide interrupt, or the announcement of a feasible point.
void cc_interrupt_or_update(ZQmodel *model, ccthread *rec, int st, double iter) {
  ccdata *run = rec->shared;
  const std::lock_guard<std::mutex> hold(run->ctrlc_lock);
  if (ZQcheckctrlc()) {
    run->error.store(kRunInterrupted);
    rec->error = kRunInterrupted;
    ZQresetctrlc();
    return;
  }
  int cud = run->cud_status.load();
  if (st == ZQ_STATUS_FEASIBLE && (cud == ZQ_STATUS_LOADED || cud == ZQ_STATUS_UNKNOWN)) {
    cc_log_thread(run, model, run->print_level,
                  "\nSending solution update signal cud_status: %d -> %d, iter:%g", cud,
                  ZQ_STATUS_FEASIBLE, iter);
    // A terminal signal sent meanwhile is never replaced.
    if (run->cud_status.compare_exchange_strong(cud, ZQ_STATUS_FEASIBLE))
      rec->status = ZQ_STATUS_FEASIBLE;
  }
}

}  // namespace

bool cc_signal_terminal(int s) { return cc_always_terminal(s) || cc_failure_terminal(s); }

int fnCallback(ZQmodel *model, int location, void *data) {
  auto *rec = static_cast<ccthread *>(data);
  ccdata *run = rec->shared;
  double iter = 0;
  if (location != kLocPresolveNoLine && rec->term_received == 0)
    cc_progress_line(model, location, rec, &iter);
  const int cud = run->cud_status.load();
  if (cc_signal_terminal(cud)) {
    if (rec->term_received == 0) {
      cc_log_thread(run, model, run->print_level, "\nReceived terminal signal, status: %d, iter:%g ",
                    rec->status, iter);
      rec->term_received = 1;
    }
    return (run->continuous == 1 && rec->thread_id == run->winner.load()) ? 0 : 1;
  }
  if (cud != ZQ_STATUS_FEASIBLE) {
    const int err = run->error.load();
    if (err == kRunInterrupted) {
      if (rec->error != kRunInterrupted) {
        double obj = 0;
        ZQgetProgressInfo(model, location, ZQ_DINFO_CUR_OBJ, &obj);
        cc_log_thread(run, model, run->print_level,
                      "\nReceived ctrl-break signal, status: %d, iter:%g, objval:%g", rec->status,
                      iter, obj);
      }
      rec->error = kRunInterrupted;
      return -1;
    }
    if (err != 0) return 1;
  }
  const int st = cc_thread_status(model, location, rec, iter);
  cc_send_terminal(model, rec, st, iter);
  cc_interrupt_or_update(model, rec, st, iter);
  if (rec->progress_cb && rec->thread_id == 0) {
    auto cb = reinterpret_cast<ZQ_CALLBACK_FUNC>(rec->progress_cb);
    const int r = cb(model, location, rec->progress_cb_data);
    if (r != 0) {
      run->error.store(kRunInterrupted);
      rec->error = kRunInterrupted;
      return r;
    }
  }
  return 0;
}

void ZQI_swap_sol(ZQmodel *a, ZQmodel *b) {
  std::swap(a->err_optim, b->err_optim);
  std::swap(a->sol, b->sol);
}

void cc_workload_report(ZQmodel *model, const char *label, const double *times, int n) {
  double total = 0;
  for (int j = 0; j < n; ++j) total += times[j];
  char text[256];
  auto send = [&](const char *line) {
    if (model->cb_log_dispatch) model->cb_log_dispatch(model, line, model->cb_log_data);
  };
  std::snprintf(text, sizeof text, "\n%s workload: %.2f secs\n  ", label, total);
  send(text);
  for (int d = 0; d < kThreadsPerReportRow; ++d) ZQlogmod(model, 1, "  %d ", d);
  ZQlogmod(model, 1, "\n");
  std::snprintf(text, sizeof text, "%d:|", 0);
  send(text);
  int rows = 0;
  for (int j = 0; j < n; ++j) {
    std::snprintf(text, sizeof text, "%.0f%%|", total > 0 ? 100.0 * times[j] / total : 0.0);
    send(text);
    if (j % kThreadsPerReportRow == kThreadsPerReportRow - 1)
      ZQlogmod(model, 1, "\n%d:|", (++rows) % kThreadsPerReportRow);
  }
}

int ZQI_Default_CCLP_Strategy_Thread_cb(ZQmodel *model, int i, ccdata *, ccthread *rec) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const bool nonlinear = model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0 || model->has_instructions;
  const bool linear =
      !nonlinear && model->nqc_nnz == 0 && model->ncone_nnz == 0 && model->nPOSD == 0;
  auto set = [&](int id, int v) { ZQsetModelIntParameter(model, id, v); };
  switch (i) {
    case 1:
      rec->method = ZQ_METHOD_BARRIER;
      break;
    case 2:
      if (rec->method == ZQ_METHOD_FREE || rec->method == ZQ_METHOD_DSIMPLEX)
        rec->method = ZQ_METHOD_PSIMPLEX;
      else if (rec->method == ZQ_METHOD_PSIMPLEX)
        rec->method = ZQ_METHOD_DSIMPLEX;
      break;
    case 3:
      if (nonlinear) set(ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 1);
      else if (linear) set(ZQ_IPARAM_PROB_TO_SOLVE, 2);
      break;
    case 4:
      if (nonlinear) set(ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 1);
      else if (linear) rec->method = ZQ_METHOD_SPRINT;
      break;
    case 5:
      set(ZQ_IPARAM_PROB_TO_SOLVE, 1);
      set(ZQ_IPARAM_LU_UPDATE_TYPE, 0);
      break;
    case 6:
      if (nonlinear) set(ZQ_IPARAM_NLP_DERIV_DIFFTYPE, 3);
      else if (linear) set(ZQ_IPARAM_PROB_TO_SOLVE, 2);
      set(ZQ_IPARAM_LU_UPDATE_TYPE, 0);
      break;
    case 7:
      set(ZQ_IPARAM_PROB_TO_SOLVE, 1);
      set(ZQ_IPARAM_SPLEX_REFACFRQ, 500);
      break;
    default:
      if (i >= 8) set(ZQ_IPARAM_SPLEX_REFACFRQ, 50 * i + 150);
      break;
  }
  return 0;
}

namespace {

// One run line to the caller's log: straight to the host's function when
// the caller's dispatcher is the plain one (it is detached for the race),
// else through the saved dispatcher.
void cc_send_run_line(ccdata *run, const char *line) {
  if (run->log_fn == internal_LOG) {
    if (run->host_log) run->host_log(run->log_model, line, run->log_data);
    return;
  }
  run->log_fn(run->log_model, line, run->log_data);
}

}  // namespace

void cc_log_line(ccdata *run, ZQmodel *model, int level, bool tid, const char *fmt, ...) {
  if (level == 0) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  const std::lock_guard<std::mutex> hold(run->log_lock);
  if (!run->log_fn) {
    if (tid)
      ZQlogmodtid(model, level, "%s", text);
    else
      ZQlogmod(model, level, "%s", text);
    return;
  }
  if (!tid) {
    cc_send_run_line(run, text);
    return;
  }
  // The same prefix as the model log's thread lines.
  char lead = ' ';
  if (text[0] == '\n') {
    lead = '\n';
    text[0] = ' ';
  }
  char line[1100];
  std::snprintf(line, sizeof line, "%cThread%02d: %s", lead, omp_get_thread_num(), text);
  cc_send_run_line(run, line);
}

void cc_quiet_models(ccdata *run, ZQmodel *const *models, int n) {
  ZQmodel *caller = models[0];
  if (!caller->cb_log_dispatch) return;  // nothing to keep, nothing to hear
  run->log_model = caller;
  run->log_fn = caller->cb_log_dispatch;
  run->host_log = caller->cb_log;
  run->log_data = caller->cb_log_data;
  // Both the dispatcher and the host function go: the solvers hand the
  // latter to the models they make inside a solve.
  for (int i = 0; i < n; ++i) {
    models[i]->cb_log_dispatch = nullptr;
    models[i]->cb_log = nullptr;
  }
}

void cc_unquiet_caller(ccdata *run) {
  if (!run->log_model) return;
  run->log_model->cb_log_dispatch = run->log_fn;
  run->log_model->cb_log = run->host_log;
  run->log_model->cb_log_data = run->log_data;
  run->log_fn = nullptr;
  run->host_log = nullptr;
  run->log_model = nullptr;
}

int cc_apply_slot(ZQmodel *caller, ZQmodel *m, int i, int print_level, bool read_file) {
  const cc_strategy_slot *slot = i < caller->cc_nslots ? &caller->cc_slots[i] : nullptr;
  m->cc_own_strategy = slot ? slot->cc_strategy : nullptr;
  std::memset(m->cc_own_param_file, 0, sizeof m->cc_own_param_file);
  if (slot) std::memcpy(m->cc_own_param_file, slot->cc_param_file, sizeof m->cc_own_param_file);
  m->cc_own_param_file[kCcPathSlot - 1] = '\0';
  m->cc_strategy_data = caller->cc_strategy_data;
  int rc = 0;
  if (read_file && m->cc_own_param_file[0]) {
    rc = ZQreadModelParameter(m, m->cc_own_param_file);
    if (rc) ZQlogmod(m, print_level, "\nFailed to read parameter file, error: %d", rc);
  }
  if (m->cc_own_strategy) m->cc_own_strategy(m, i, m->cc_strategy_data);
  return rc;
}

namespace {

// Everything one LP run owns, released by cc_lp_cleanup on every path.
struct cc_lp_run {
  ZQmodel *model = nullptr;
  int n = 1;
  std::vector<ZQmodel *> models;
  std::vector<ccthread> recs;
  ccdata run;
  double *times = nullptr;
  std::atomic<int> skip{0};
  int saved_msw = kParamUnread, saved_lp = kParamUnread, saved_nlp = kParamUnread;
  bool have_recs = false;
};

void cc_lp_cleanup(cc_lp_run &r) {
  ZQmodel *model = r.model;
  cc_unquiet_caller(&r.run);
  model->SplexPam_->inConcurrent = 0;
  if (r.have_recs) {
    const ccthread &r0 = r.recs[0];
    model->cb_progress = r0.progress_cb;
    model->cb_progress_data = r0.progress_cb_data;
    model->cb_mip = r0.mip_cb;
    model->cb_mip_data = r0.mip_cb_data;
    // The host hears the end of the solve once when a copy provided it.
    if (r.run.winner.load() != 0 && r0.progress_cb)
      reinterpret_cast<ZQ_CALLBACK_FUNC>(r0.progress_cb)(model, ZQLOC_END_OF_SOLVE,
                                                         r0.progress_cb_data);
  }
  for (size_t i = 1; i < r.models.size(); ++i)
    if (r.models[i]) ZQdeleteModel(&r.models[i]);
  std::free(model->cc_copies);
  model->cc_copies = nullptr;
  model->cc_ncopies = 0;
  std::free(r.times);
  r.times = nullptr;
  if (r.saved_msw != kParamUnread)
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, r.saved_msw);
  if (r.saved_lp != kParamUnread) ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, r.saved_lp);
  if (r.saved_nlp != kParamUnread)
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, r.saved_nlp);
}

// Steps 3 to 5: quiet threads, the thread count and the opening messages.
int cc_lp_settle(cc_lp_run &r) {
  ZQmodel *model = r.model;
  int rc = model_get_int_param(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, &r.saved_msw);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_MSW_NUM_THREADS, 1);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_LP_PRINTLEVEL, &r.saved_lp);
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NLP_PRINTLEVEL, &r.saved_nlp);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  if (!rc) rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
  int n = 1;
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NUM_THREADS, &n);
  if (rc) return rc;
  r.run.print_level = std::max(r.saved_lp, r.saved_nlp);
  const int pl = r.run.print_level;
  if (n <= 1) {
    ZQlogmod(model, pl, "\nConcurrent threads is %d, switching to serial solver.", n);
    n = 1;
  }
  r.n = n;
  if (model->cc_nslots == 0) {
    ZQlogmod(model, pl, "\nWarning: Concurrent strategy-callbacks are not set for ZQoptimize.");
    ZQlogmod(model, pl, "\nWarning: Concurrent runs will use default strategies..\n");
  }
  return 0;
}

// Steps 9 to 11: the copies, their records and their strategies.
int cc_lp_make_copies(cc_lp_run &r, int method, int model_status) {
  ZQmodel *model = r.model;
  const int n = r.n;
  if (n > 1) {
    model->cc_copies = static_cast<ZQmodel **>(std::calloc(n - 1, sizeof(ZQmodel *)));
    if (!model->cc_copies) return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 1; i < n; ++i) {
    int rc = 0;
    ZQmodel *copy = ZQcopyModel(model, &rc);
    if (!copy) return rc ? rc : ZQERR_OUT_OF_MEMORY;
    r.models[i] = copy;
    model->cc_copies[i - 1] = copy;
    model->cc_ncopies = i;
    copy->cc_parent = model;
    copy->SplexPam_->inConcurrent = 1;
    ccthread &rec = r.recs[i];
    rec.shared = &r.run;
    rec.method = method;
    rec.status = model_status;
    if ((rc = ZQsetCallback(copy, fnCallback, &rec))) return rc;
  }
  return 0;
}

// Step 12: the race.
void cc_lp_race(cc_lp_run &r) {
  const int n = r.n;
  ZQlogmod(r.model, r.run.print_level, "\nConcurrent LP run started..\n");
  cc_quiet_models(&r.run, r.models.data(), n);
#pragma omp parallel for schedule(static) num_threads(n)
  for (int i = 0; i < n; ++i) {
    if (r.skip.load()) continue;
    const double t0 = ZQgetTic();
    ccthread &rec = r.recs[i];
    rec.thread_id = i;
    rec.error = ZQoptimize(r.models[i], rec.method, &rec.status);
    r.times[i] += ZQgetTic() - t0;
  }
  cc_unquiet_caller(&r.run);
  ZQlogmod(r.model, r.run.print_level, "\n\nConcurrent run terminated..\n");
  for (int i = 0; i < n; ++i)
    ZQlogmod(r.model, r.run.print_level, "\nThread-id:%d, status: %2d, error: %d",
             r.recs[i].thread_id, r.recs[i].status, r.recs[i].error);
}

// True when the model's block holds a basic solution (a basis, and with it
// the extreme ray or Farkas row a host may ask for).
bool cc_has_basis(const ZQmodel *m) {
  return m->sol && m->sol->basic_status != ZQ_STATUS_UNLOADED && m->sol->cbas;
}

// A failure outcome proven without a basis (the barrier thread) gives way
// to a completed simplex thread that proved a failure outcome with one, so
// the caller keeps what a single solve would have given it.
void cc_lp_prefer_basis(cc_lp_run &r, int st) {
  if (!cc_failure_terminal(st) || cc_has_basis(r.models[r.run.winner.load()])) return;
  for (int i = 0; i < r.n; ++i) {
    int si = 0;
    if (r.recs[i].error != 0 || !cc_has_basis(r.models[i])) continue;
    if (model_get_info(r.models[i], ZQ_IINFO_PRIMAL_STATUS, &si) != 0 || !cc_failure_terminal(si))
      continue;
    r.run.winner.store(i);
    return;
  }
}

// Choice of the result, step 2: the strictly best objective of the
// winner's status.
void cc_lp_choose(cc_lp_run &r) {
  ZQmodel *w = r.models[r.run.winner.load()];
  int st = 0;
  if (model_get_info(w, ZQ_IINFO_PRIMAL_STATUS, &st) != 0) return;
  if (!cc_usable_status(st)) {
    cc_lp_prefer_basis(r, st);
    return;
  }
  double tol = 0, obj = 0;
  model_get_dou_param(r.model, ZQ_DPARAM_SOLVER_OPTTOL, &tol);
  if (model_get_info(w, ZQ_DINFO_POBJ, &obj) != 0) return;
  double best = r.run.objsense * obj;
  for (int i = 0; i < r.n; ++i) {
    int si = 0;
    if (model_get_info(r.models[i], ZQ_IINFO_PRIMAL_STATUS, &si) != 0 || si != st) continue;
    if (model_get_info(r.models[i], ZQ_DINFO_POBJ, &obj) != 0) continue;
    const double v = r.run.objsense * obj;
    if (v < best - tol) {
      best = v;
      r.run.winner.store(i);
    }
  }
}

// The run's own result: an interrupt before any terminal status, or the
// error of a run whose threads all failed; 0 when a thread solved.
int cc_lp_result(const cc_lp_run &r) {
  if (r.skip.load()) return r.skip.load();
  if (r.run.error.load() == kRunInterrupted && !cc_signal_terminal(r.run.cud_status.load()))
    return kRunInterrupted;
  for (int i = 0; i < r.n; ++i)
    if (r.recs[i].error == 0) return 0;
  const int w = r.run.winner.load();
  return r.recs[w].error ? r.recs[w].error : r.recs[0].error;
}

// Hand-over: the caller takes the winner's block and the run's times.
void cc_lp_hand_over(cc_lp_run &r, int *status) {
  ZQmodel *model = r.model;
  if (r.run.print_level != 0) cc_workload_report(model, "\nConcurrent ", r.times, r.n);
  const int w = r.run.winner.load();
  if (w != 0) {
    ZQI_swap_sol(r.models[w], model);
    // A work record left from the caller's own solve describes another basis.
    model_free_glp(model);
  }
  if (model->sol) {
    model->sol->cc_nthreads = r.n;
    std::free(model->sol->thread_times);
    model->sol->thread_times = r.times;
    r.times = nullptr;
  }
  int st = ZQ_STATUS_UNKNOWN;
  if (model_get_info(model, ZQ_IINFO_PRIMAL_STATUS, &st) == 0 && status) *status = st;
  if (r.run.print_level != 0) ZQI_DispSolStatsLP(model);
}

int cc_lp_body(cc_lp_run &r, int method, int *status) {
  ZQmodel *model = r.model;
  int nvars = 0, ncont = 0, model_status = ZQ_STATUS_UNKNOWN, sense = 1;
  int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &nvars);
  if (!rc) rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont);
  if (!rc) rc = cc_lp_settle(r);
  if (rc) return rc;
  const int n = r.n;
  r.models.assign(n, nullptr);
  r.recs.assign(n, ccthread{});
  r.times = static_cast<double *>(std::calloc(n, sizeof(double)));
  if (!r.times) return ZQERR_OUT_OF_MEMORY;
  r.models[0] = model;
  ccthread &r0 = r.recs[0];
  r0.shared = &r.run;
  r0.progress_cb = model->cb_progress;
  r0.progress_cb_data = model->cb_progress_data;
  r0.mip_cb = model->cb_mip;
  r0.mip_cb_data = model->cb_mip_data;
  r0.method = method;
  r.have_recs = true;
  if ((rc = ZQsetCallback(model, fnCallback, &r0))) return rc;
  r.run.cud_status.store(ZQ_STATUS_UNKNOWN);
  if (nvars != ncont) {
    r.run.continuous = 0;
    ZQlogmod(model, 1, "\nThe concurrent run takes continuous models only.");
    return ZQERR_NOT_SUPPORTED;
  }
  r.run.continuous = 1;
  if ((rc = model_get_info(model, ZQ_IINFO_MODEL_STATUS, &model_status))) return rc;
  if ((rc = model_get_info(model, ZQ_IINFO_OBJSENSE, &sense))) return rc;
  r0.status = model_status;
  r.run.nvars = nvars;
  r.run.objsense = sense;
  r.run.best_x.assign(nvars, 0.0);
  r.run.best_obj = sense * kCcNoObjective;
  if ((rc = cc_lp_make_copies(r, method, model_status))) return rc;
  for (int i = 0; i < n; ++i) {
    if (model->cc_nslots == 0)
      ZQI_Default_CCLP_Strategy_Thread_cb(r.models[i], i, &r.run, &r.recs[i]);
    else if (int read = cc_apply_slot(model, r.models[i], i, r.run.print_level, true))
      r.skip.store(read);
  }
  for (int i = 1; i < n; ++i) ZQsetModelIntParameter(r.models[i], ZQ_IPARAM_ALLOW_CNTRLBREAK, 0);
  cc_lp_race(r);
  cc_lp_choose(r);
  rc = cc_lp_result(r);
  cc_lp_hand_over(r, status);
  return rc;
}

}  // namespace

int ZQI_optimizeGenericCC(ZQmodel *model, int method, int *status) {
  if (!model || !model->SplexPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  cc_lp_run r;
  r.model = model;
  model->SplexPam_->inConcurrent = 1;
  int rc = 0;
  try {
    rc = cc_lp_body(r, method, status);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  cc_lp_cleanup(r);
  return rc;
}
