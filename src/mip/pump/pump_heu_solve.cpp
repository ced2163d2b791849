// ZQsolveHS, the exported heuristic solve, and its parallel MIP run.
//
// The MIP run looks for good feasible points without proving anything: seven
// heuristics (two pump runs, three pre-relaxation levels, two roundings)
// each work on their own copy of the model in one parallel region, and the
// best point any of them found replaces the model's MIP solution when it
// beats the one the model holds. The model's data stay as they are; only
// its MIP solution block (point, status, objective, per-thread times)
// changes, and the print levels and thread counts are put back.
//
// Threads: the copies are made on the calling thread before the region
// (copying writes the source model's print levels for its duration); inside
// the region each thread touches only its own copies, the shared error code
// is atomic and keeps the first failure, and the per-thread lines are sent
// from the calling thread after the region, so the host's log function is
// never called from two threads at once.
#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "stoch/ga/ga.h"
#include "env/param_records.h"
#include "env/subsystem_hooks.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/pump/pump_heu_solve.h"
#include "model/model.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr const char *kLabel[HEU_SOLVE_COUNT] = {
    "Feasibility Pump I objective = ",      "Feasibility Pump II objective = ",
    "PreRelax Level I objective = ",        "PreRelax Level III objective = ",
    "Try Get Round MIP Solution objective = ", "Try Round Solution objective = ",
    "PreRelax Level II objective = "};
constexpr const char *kWinner[HEU_SOLVE_COUNT] = {
    "\n\nFeasibility Pump I Heuristic found the best feasible solution",
    "\n\nFeasibility Pump II Heuristic found the best feasible solution",
    "\n\nPreRelax Level I Heuristic found the best feasible solution",
    "\n\nPreRelax Level III Heuristic found the best feasible solution",
    "\n\nTry Get Round MIP Solution Heuristic found the best feasible solution",
    "\n\nTry Round Soution Heuristic found the best feasible solution",
    "\n\nPreRelax Level II Heuristic found the best feasible solution"};
constexpr int kNotSaved = -99;     // a saved parameter slot that was not read
constexpr int kWorkloadRow = 10;   // threads per row of the workload table

bool has_point(const ZQmipsol *s) {
  return s && (s->MIPstatus == ZQ_STATUS_OPTIMAL || s->MIPstatus == ZQ_STATUS_FEASIBLE);
}

// What one iteration of the region leaves for the calling thread.
struct heu_result {
  int thread = 0;    // thread that ran it
  int ran = 0;       // it ran and no failure was known when it ended
  int point = 0;     // its copy holds a point
  double obj = 0;    // the point's objective
};

// The run's state, held by the calling thread.
struct heu_run {
  ZQmodel *model = nullptr;
  ZQmodel *copy[HEU_SOLVE_COUNT] = {};
  heu_result res[HEU_SOLVE_COUNT];
  int levels[3] = {kNotSaved, kNotSaved, kNotSaved};  // LP, NLP, MIP print levels
  int prelevel = 0, threads = 1;
  lt_time start{};
};

constexpr int kPrintParams[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL,
                                 ZQ_IPARAM_MIP_PRINTLEVEL};

int quiet_levels(heu_run &R) {
  for (int k = 0; k < 3; ++k) {
    int v = 0;
    if (int rc = model_get_int_param(R.model, kPrintParams[k], &v)) return rc;
    R.levels[k] = v;
    if (int rc = ZQsetModelIntParameter(R.model, kPrintParams[k], 0)) return rc;
  }
  return 0;
}

void restore_levels(heu_run &R) {
  for (int k = 0; k < 3; ++k)
    if (R.levels[k] != kNotSaved) ZQsetModelIntParameter(R.model, kPrintParams[k], R.levels[k]);
}

int print_level(const heu_run &R) { return R.levels[2] == kNotSaved ? 0 : R.levels[2]; }
bool talking(const heu_run &R) { return print_level(R) != 0 && R.model->cb_log; }

// The model's block gets a zeroed per-thread time array of t entries.
int setup_times(ZQmodel *m, int t) {
  if (!m->mipsol)
    if (int rc = ZQmipallocateSolution(m)) return rc;
  ZQmipsol *s = m->mipsol;
  double *times = static_cast<double *>(std::calloc(static_cast<size_t>(t), sizeof(double)));
  if (!times) return ZQERR_OUT_OF_MEMORY;
  std::free(s->thread_load);
  s->thread_load = times;
  s->mip_threads = t;
  return 0;
}

// A silent copy: no log, no progress callback (the copies report nothing).
ZQmodel *quiet_copy(ZQmodel *m, int *rc) {
  ZQmodel *c = ZQcopyModel(m, rc);
  if (!c) return nullptr;
  c->cb_log = nullptr;
  c->cb_log_dispatch = nullptr;
  c->cb_progress = nullptr;
  c->cb_progress_aux = nullptr;
  c->cb_progress_data = nullptr;
  return c;
}

// Iteration i of the region on the calling thread's behalf.
void run_one(heu_run &R, int i, std::atomic<int> &err) {
  if (err.load()) return;
  heu_result &out = R.res[i];
  out.thread = R.threads > 1 ? omp_get_thread_num() : 0;
  const lt_time t0 = lt_get_realtime();
  const int rc = heu_solve_run(static_cast<heu_kind>(i), R.copy[i], R.prelevel);
  int expected = 0;
  if (rc) err.compare_exchange_strong(expected, rc);
  const lt_time t1 = lt_get_realtime();
  R.model->mipsol->thread_load[out.thread] += lt_get_dsec(lt_diff_time(&t1, &t0));
  out.ran = err.load() == 0;
  out.point = has_point(R.copy[i]->mipsol);
  if (out.point) out.obj = R.copy[i]->mipsol->mip_obj;
}

// The per-thread lines, in the table's order.
void log_lines(const heu_run &R) {
  for (int i = 0; i < HEU_SOLVE_COUNT; ++i) {
    const heu_result &r = R.res[i];
    if (!r.ran) continue;
    if (r.point)
      ZQlogmod(R.model, 1, "\nThread %d: %s%f", r.thread, kLabel[i], r.obj);
    else
      ZQlogmod(R.model, 1, "\nThread %d: %s%s", r.thread, kLabel[i], "###");
  }
}

// The share of the run each thread was busy, ten threads a row.
void workload_report(ZQmodel *m, const char *label, const double *times, int n) {
  double total = 0;
  for (int j = 0; j < n; ++j) total += times[j];
  ZQlogmod(m, 1, "\n%s workload: %.2f secs\n  ", label, total);
  for (int d = 0; d < kWorkloadRow; ++d) ZQlogmod(m, 1, "  %d ", d);
  ZQlogmod(m, 1, "\n");
  ZQlogmod(m, 1, "%d:|", 0);
  int row = 0;
  for (int j = 0; j < n; ++j) {
    ZQlogmod(m, 1, "%.0f%%|", total > 0 ? 100 * times[j] / total : 0.0);
    if (j % kWorkloadRow == kWorkloadRow - 1) ZQlogmod(m, 1, "\n%d:|", ++row % kWorkloadRow);
  }
}

// Step 6: the winner among the copies, -1 when the model's own point (or
// nothing) stays.
int choose_best(const heu_run &R) {
  const ZQmipsol *own = R.model->mipsol;
  const double s = R.model->objsense == ZQ_MAX ? -1.0 : 1.0;
  bool have = has_point(own);
  double best = have ? s * own->mip_obj : 0;
  int win = -1;
  for (int i = 0; i < HEU_SOLVE_COUNT; ++i) {
    const heu_result &r = R.res[i];
    if (!r.point || (have && s * r.obj >= best)) continue;
    have = true, best = s * r.obj, win = i;
  }
  return win;
}

void install(heu_run &R, int win) {
  ZQmipsol *dst = R.model->mipsol;
  const ZQmipsol *src = R.copy[win]->mipsol;
  const int n = std::min(R.model->nvars, R.copy[win]->nvars);
  for (int j = 0; j < n; ++j) dst->mip_x[j] = src->mip_x[j];
  dst->MIPstatus = src->MIPstatus;
  dst->mip_obj = src->mip_obj;
}

// Step 7: the closing lines.
void log_outcome(heu_run &R, int win) {
  ZQmodel *m = R.model;
  if (win < 0) {
    ZQlogmod(m, 1, "\nNo feasible solution is found\n");
    return;
  }
  ZQlogmod(m, 1, "%s", kWinner[win]);
  ZQlogmod(m, 1, "\nObjective = %f\n", m->mipsol->mip_obj);
  double pinf = 0, iinf = 0;
  int eval_errors = 0, mismatch = 0;
  if (mip_check_feas_omodel(m, &pinf, &iinf, &eval_errors, 0, 0, &mismatch) > 0)
    ZQlogmod(m, 1, "\n\nInfeasibility = %f\nInteger Infeasibility = %f", pinf, iinf);
  const lt_time now = lt_get_realtime();
  ZQlogmod(m, 1, "\nElapsed Time = %.2f seconds\n",
           lt_get_hsec(lt_diff_time(&now, &R.start)) / 100.0);
}

int make_copies(heu_run &R) {
  for (int i = 0; i < HEU_SOLVE_COUNT; ++i) {
    int rc = 0;
    R.copy[i] = quiet_copy(R.model, &rc);
    if (!R.copy[i]) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int run_region(heu_run &R) {
  std::atomic<int> err{0};
#pragma omp parallel for num_threads(R.threads) schedule(static)
  for (int i = 0; i < HEU_SOLVE_COUNT; ++i) run_one(R, i, err);
  return err.load();
}

int para_heu_body(heu_run &R) {
  if (int rc = quiet_levels(R)) return rc;
  if (int rc = model_get_int_param(R.model, ZQ_IPARAM_MIP_PRELEVEL, &R.prelevel)) return rc;
  if (int rc = model_get_int_param(R.model, ZQ_IPARAM_MIP_NUM_THREADS, &R.threads)) return rc;
  R.threads = std::max(R.threads, 1);
  if (int rc = setup_times(R.model, R.threads)) return rc;
  if (int rc = make_copies(R)) return rc;
  const int rc = run_region(R);
  if (talking(R)) {
    log_lines(R);
    workload_report(R.model, "\nThread", R.model->mipsol->thread_load, R.threads);
  }
  if (rc) return rc;
  const int win = choose_best(R);
  if (win >= 0) install(R, win);
  if (talking(R)) log_outcome(R, win);
  return 0;
}

bool loaded(const ZQmodel *m) {
  return m->status != ZQ_STATUS_UNLOADED && m->SplexPam_ && m->BandBPam_ && m->SolverPam_ &&
         m->NLPPam_;
}

// Thread counts of ZQsolveHS, saved on entry and put back on exit.
struct hs_threads {
  int ga = kNotSaved, mip = kNotSaved, all = 1;
};

int run_type(ZQmodel *model, int type, int *status, const hs_threads &t) {
  if (type == ZQ_METHOD_GA) {
    if (t.ga <= 1 && t.all > 1)
      if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_GA_NUM_THREADS, t.all)) return rc;
    int local = 0;
    return XSPGA_SolveModel(model, nullptr, status ? status : &local);
  }
  if (t.mip <= 1 && t.all > 1)
    if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, t.all)) return rc;
  const int rc = ZQsolveParaHeuMIP(model);
  if (status && model->mipsol) *status = model->mipsol->MIPstatus;
  return rc;
}

int solve_hs(ZQmodel *model, int type, int *status) {
  if (type != ZQ_METHOD_GA && type != ZQ_STRATEGY_HEUMIP) return ZQERR_NOT_SUPPORTED;
  if (!loaded(model)) return ZQERR_MODEL_NOT_LOADED;
  int nvars = 0, ncont = 0;
  hs_threads t;
  int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &nvars);
  if (!rc) rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont);
  int v = 0;
  if (!rc && !(rc = model_get_int_param(model, ZQ_IPARAM_GA_NUM_THREADS, &v))) t.ga = v;
  if (!rc && !(rc = model_get_int_param(model, ZQ_IPARAM_MIP_NUM_THREADS, &v))) t.mip = v;
  if (!rc) rc = model_get_int_param(model, ZQ_IPARAM_NUM_THREADS, &t.all);
  if (!rc) {
    rc = run_type(model, type, status, t);
    if (nvars > ncont && model->mipsol)
      ZQI_DispSolStatsMIP(model);
    else if (nvars <= ncont)
      ZQI_DispSolStatsLP(model);
  }
  if (t.ga != kNotSaved) ZQsetModelIntParameter(model, ZQ_IPARAM_GA_NUM_THREADS, t.ga);
  if (t.mip != kNotSaved) ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_NUM_THREADS, t.mip);
  return rc;
}

}  // namespace

int ZQsolveParaHeuMIP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!loaded(model)) return ZQERR_MODEL_NOT_LOADED;
  heu_run *R = new (std::nothrow) heu_run;
  if (!R) return ZQERR_OUT_OF_MEMORY;
  R->model = model;
  R->start = lt_get_realtime();
  int rc = 0;
  try {
    rc = para_heu_body(*R);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  restore_levels(*R);
  for (ZQmodel *&c : R->copy)
    if (c) ZQdeleteModel(&c);
  delete R;
  return rc;
}

extern "C" ZQ_API int ZQsolveHS(ZQmodel *model, int type, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  try {
    rc = solve_hs(model, type, status);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}
