// The time-limit and callback poll: time limit, host progress callback and
// internal hook at the callback frequency, host MIP proposals during a MIP
// search, and the user-interrupt flag.
#include "simplex/poll.h"

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "env/alloc.h"
#include "model/model.h"

namespace {

using progress_fn = int (*)(ZQmodel *, int, void *);
using ins_obj_fn = int (*)(ZQmodel *, void *, double *, double *);
using ins_sol_fn = int (*)(ZQmodel *, void *, double *, double);

// Written by the signal handler, read and cleared by any thread.
volatile sig_atomic_t g_interrupt = 0;

// Every access to it is atomic (lock-free on int, so safe in the handler).
sig_atomic_t *interrupt_flag() { return const_cast<sig_atomic_t *>(&g_interrupt); }
bool interrupt_set() { return __atomic_load_n(interrupt_flag(), __ATOMIC_RELAXED) != 0; }

// The host's SIGINT disposition before ours was first installed.
struct sigaction g_saved_action;
volatile sig_atomic_t g_handler_installed = 0;

void install_handler() {
  struct sigaction act {};
  act.sa_handler = ZQcheckuserbreak;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  struct sigaction prev {};
  if (sigaction(SIGINT, &act, &prev) != 0) return;
  // Keep the host's handler only the first time; later calls would see ours.
  if (!g_handler_installed) {
    g_saved_action = prev;
    g_handler_installed = 1;
  }
}

// The processor time of the process, read again only when a millisecond of
// elapsed time has passed on the calling thread since its last reading. The
// reading is a system call that sums the times of every thread of the
// process under their scheduler locks: in a parallel search, where every
// slave's solves poll their model's callback every few iterations, reading
// it at every poll cost several percent of the search and grew with the
// thread count. A callback is then late by at most that millisecond.
lt_time process_cpu_now() {
  constexpr long kRereadNs = 1000000;
  struct reading {
    timespec at{};
    lt_time cpu{};
    bool valid = false;
  };
  thread_local reading last;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long since = (now.tv_sec - last.at.tv_sec) * 1000000000L + (now.tv_nsec - last.at.tv_nsec);
  if (!last.valid || since >= kRereadNs || since < 0) {
    last.cpu = lt_get_cputime2();
    last.at = now;
    last.valid = true;
  }
  return last.cpu;
}

// A kept reading can be older than the stamp it is compared with (a model
// created since, whose stamp was read fresh): that counts as no time passed,
// so a callback due at every poll is still called.
double cpu_seconds_since(const lt_time &since) {
  lt_time now = process_cpu_now();
  return std::max(0.0, lt_get_dsec(lt_diff_time(&now, &since)));
}

// Objective value of a point: constant plus linear part, in the model's sense.
double point_objective(const ZQmodel *model, const double *x) {
  double obj = model->objconst;
  if (model->cost)
    for (int j = 0; j < model->nvars; ++j) obj += model->cost[j] * x[j];
  return obj;
}

// A proposed incumbent must be integral on integer columns, within its
// bounds and satisfy every linear row (tolerances from the model).
bool proposal_is_feasible(const ZQmodel *model, const double *x) {
  double itol = model->BandBPam_ ? model->BandBPam_->mip_inttol : 1e-6;
  double ftol = model->SplexPam_ ? model->SplexPam_->solver_feastol : 1e-7;
  int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j])) return false;
    if (model->vartype && (model->vartype[j] == 'B' || model->vartype[j] == 'I')) {
      if (std::fabs(x[j] - std::nearbyint(x[j])) > itol) return false;
    }
    double lo = model->lb ? model->lb[j] : 0.0, hi = model->ub ? model->ub[j] : 1e30;
    double tl = ftol * (1.0 + std::fabs(lo)), th = ftol * (1.0 + std::fabs(hi));
    if (lo > -1e30 && x[j] < lo - tl) return false;
    if (hi < 1e30 && x[j] > hi + th) return false;
  }
  if (m <= 0 || !model->acol_beg || !model->arow || !model->acoef || !model->rhs || !model->contype)
    return true;
  double *act = nullptr;
  if (DoubleCalloc(&act, m, __FILE__, __LINE__) != 0) return false;
  for (int j = 0; j < n; ++j) {
    int beg = model->acol_beg[j];
    int len = model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - beg;
    for (int k = beg; k < beg + len; ++k) {
      int i = model->arow[k];
      if (i >= 0 && i < m) act[i] += model->acoef[k] * x[j];
    }
  }
  bool ok = true;
  for (int i = 0; i < m && ok; ++i) {
    double r = model->rhs[i], tol = ftol * (1.0 + std::fabs(r));
    switch (model->contype[i]) {
      case 'L':
        ok = act[i] <= r + tol;
        break;
      case 'G':
        ok = act[i] >= r - tol;
        break;
      case 'E':
        ok = std::fabs(act[i] - r) <= tol;
        break;
      default:
        break;
    }
  }
  std::free(act);
  return ok;
}

double incumbent_value(const ZQmodel *model) {
  if (model->mipsol && model->mipsol->MIPstatus == 5)
    return model->objsense * model->mipsol->mip_obj;
  return 1e30;
}

void run_proposals(ZQmodel *model) {
  if (model->cb_ins_mipobj) {
    double best = incumbent_value(model);
    double value = 0, aux = 0;
    auto fn = reinterpret_cast<ins_obj_fn>(model->cb_ins_mipobj);
    if (fn(model, model->cb_ins_mipobj_data, &value, &aux) != 0 && model->objsense * value < best &&
        model->mipsol) {
      model->mipsol->ins_obj_status = 5;
      model->mipsol->ins_obj_value = value;
      model->mipsol->ins_obj_aux = aux;
    }
  }
  if (!model->SplexPam_->inMIP) return;  // the callback may have ended the search
  if (!model->cb_ins_mipsol || model->nvars <= 0) return;
  double best = incumbent_value(model);
  if (!model->work_dbl && DoubleCalloc(&model->work_dbl, model->nvars, __FILE__, __LINE__) != 0)
    return;
  auto fn = reinterpret_cast<ins_sol_fn>(model->cb_ins_mipsol);
  if (fn(model, model->cb_ins_mipsol_data, model->work_dbl, best) == 0) return;
  const double *x = model->work_dbl;
  double obj = point_objective(model, x);
  if (!proposal_is_feasible(model, x)) return;
  if (!(best > model->objsense * obj)) return;
  if (!model->mipsol || !model->mipsol->mip_x) return;
  for (int j = 0; j < model->nvars; ++j) model->mipsol->mip_x[j] = x[j];
  model->mipsol->mip_obj = obj;
  model->mipsol->MIPstatus = 5;
}

int poll(ZQmodel *model, lt_time start, int location, int force, double timelimit, bool full) {
  if (!model) return 0;
  bool limit_hit = false;
  if (timelimit >= 0) {
    lt_time now = lt_get_cputime();
    limit_hit = lt_get_dsec(lt_diff_time(&now, &start)) >= timelimit;
  }
  int stop = 0;
  const SplexPam *sp = model->SplexPam_;
  double freq = sp ? sp->callbackfreq : 0.5;
  bool mip_active = sp && sp->inMIP;
  if (freq >= 0 || force) {
    // The processor clock is a system call; it is read only when a callback
    // could be called (the poll runs every few iterations of small solves).
    const ZQmodel *owner = model->parent ? model->parent : model;
    const bool callable = model->cb_progress || (full && owner->cb_progress_aux);
    bool due = callable && (force || cpu_seconds_since(model->cb_last_time) >= freq);
    bool skip = location == 11 && mip_active;
    if (due && !skip) {
      model->cb_access = model->cb_access_mode;
      int rc = 0;
      if (model->cb_progress)
        rc = reinterpret_cast<progress_fn>(model->cb_progress)(model, location,
                                                               model->cb_progress_data);
      if (full && owner->cb_progress_aux) {
        ZQmodel *host = model->parent ? model->parent : model;
        reinterpret_cast<progress_fn>(host->cb_progress_aux)(host, location,
                                                             host->cb_progress_data);
      }
      model->cb_access = 0;
      stop = -std::abs(rc);
      // The kept reading (at most a millisecond old) stamps the call: a
      // fresh one is a system call that sums every thread's time, and the
      // simplex forces a poll at the end of every solve, so a parallel
      // search, whose slave models all carry the round's callback, paid
      // one per node and strong-branching solve on every thread.
      model->cb_last_time = process_cpu_now();
    }
    if (full && mip_active) run_proposals(model);
  }
  if (stop != 0) return stop;
  if (limit_hit) return 1;
  if (sp && sp->allow_cntrlbreak && interrupt_set()) {
    if (spx_take_ctrlc()) {
      ZQresetctrlc();
      return -1;
    }
  }
  return 0;
}

}  // namespace

int timelapsed(ZQmodel *model, lt_time start, int location, int force, double timelimit) {
  return poll(model, start, location, force, timelimit, true);
}

int timelapsed0(ZQmodel *model, lt_time start, int location, int force, double timelimit) {
  return poll(model, start, location, force, timelimit, false);
}

void ZQcheckuserbreak(int) { __atomic_store_n(interrupt_flag(), 1, __ATOMIC_SEQ_CST); }

void ZQresetctrlc() {
  __atomic_store_n(interrupt_flag(), 0, __ATOMIC_SEQ_CST);
  install_handler();
}

void ZQrestorectrlc() {
  if (!g_handler_installed) return;
  sigaction(SIGINT, &g_saved_action, nullptr);
  g_handler_installed = 0;
}

int ZQcheckctrlc() { return interrupt_set() ? 1 : 0; }

int spx_take_ctrlc() {
  return __atomic_exchange_n(interrupt_flag(), 0, __ATOMIC_SEQ_CST);
}
