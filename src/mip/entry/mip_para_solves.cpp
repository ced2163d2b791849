// Two parallel MIP solves beside the concurrent run. The priority solve
// races copies of the model that differ in their branching priorities (the
// host's registered strategies, or the most-fractional and random lists and
// a plain solve); the first copy whose solve completes ends the race. The
// node solve branches on fractional columns of the relaxation until it has
// a power-of-two number of subproblems and solves those in parallel; the
// caller is optimal only when every subproblem was settled. Both share one
// record, a progress callback that stops the copies once the run is over
// and an incumbent callback that keeps the combined bound and objective
// (in the model's sense) and prints a progress table. Objectives and bounds
// are kept multiplied by the objective sense, so smaller is always better.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "mip/entry/mip_concurrent.h"
#include "mip/mip_state.h"
#include "optimize/concurrent_run.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kBoundMeetsObjective = 1e-15;
constexpr int kHeaderEvery = 20;
constexpr int kPlainTasks = 5;  // two most-fractional, two random lists, one plain solve
constexpr int kModePriority = 0;
constexpr int kModeNode = 1;
constexpr int kParamUnread = -99;
constexpr int kPollPauseMs = 1;
constexpr int kRunInterrupted = ZQERR_USER_INTERRUPT;
constexpr int kRunTimeLimit = ZQERR_TIME_LIMIT;

// Index of the task or subproblem thread running on this thread (0 outside
// a region); set by the region itself, so that nested solver regions do not
// change it.
thread_local int tl_para_thread = 0;

enum Count { kBranches, kIters, kLps, kActive, kNumCounts };

struct para_userdata {
  double best_obj = kInf;  // in the model's sense
  int best_obj_thread = -1;
  double best_bound = -kInf;
  int best_bound_thread = -1;
  std::atomic<int> finished{0};  // the run is over: every solve stops
  std::atomic<int> closed{0};    // the combined bound met the best objective
  std::atomic<int> error{0};     // the run's error
  int calls = 0;
  int totals[kNumCounts] = {};
  int print_level = 0;
  std::time_t start = 0;
  int mode = kModePriority;
  int sense = 1;
  std::vector<double> thread_bounds;
  std::vector<int> last[kNumCounts];
  std::vector<int> active;
  ZQmodel *model = nullptr;
  void *mip_cb = nullptr, *mip_cb_data = nullptr;
  void *progress_cb = nullptr, *progress_cb_data = nullptr;
  int count = 0;
  std::mutex lock;
};

para_userdata *make_userdata(ZQmodel *model, int t, int mode, int print_level) {
  auto *u = new para_userdata;
  u->print_level = print_level;
  u->start = std::time(nullptr);
  u->mode = mode;
  u->sense = model->objsense;
  u->thread_bounds.assign(t, -kInf);
  for (auto &v : u->last) v.assign(t, 0);
  u->active.assign(t, 0);
  u->model = model;
  u->mip_cb = model->cb_mip;
  u->mip_cb_data = model->cb_mip_data;
  u->progress_cb = model->cb_progress;
  u->progress_cb_data = model->cb_progress_data;
  u->count = t;
  return u;
}

void ZQdelUserData(para_userdata *u) { delete u; }

int ParaCallback(ZQmodel *, int location, void *data) {
  auto *u = static_cast<para_userdata *>(data);
  if (u->finished.load()) return 1;
  if (tl_para_thread != 0 || !u->progress_cb) return 0;
  return reinterpret_cast<ZQ_CALLBACK_FUNC>(u->progress_cb)(u->model, location,
                                                            u->progress_cb_data);
}

struct ThreadReport {
  double bound = 0, obj = 0;
  int status = 0;
  int counts[kNumCounts] = {};
};

ThreadReport read_report(ZQmodel *m) {
  ThreadReport r;
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_DINFO_CUR_BEST_BOUND, &r.bound);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_IINFO_CUR_STATUS, &r.status);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_IINFO_CUR_BRANCH_COUNT, &r.counts[kBranches]);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_IINFO_CUR_ITER, &r.counts[kIters]);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_IINFO_CUR_LP_COUNT, &r.counts[kLps]);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_IINFO_CUR_ACTIVE_COUNT, &r.counts[kActive]);
  ZQgetProgressInfo(m, ZQLOC_MIP, ZQ_DINFO_CUR_OBJ, &r.obj);
  return r;
}

bool usable(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_FEASIBLE;
}
bool completed(int s) { return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL; }

// Step 3 of the incumbent callback, under the record's lock.
void merge_report(para_userdata *u, int w, const ThreadReport &r, const double *x,
                  double objective) {
  ++u->calls;
  const double cand = u->sense * (x ? objective : r.obj);
  if (cand < u->best_obj) {
    u->best_obj = cand;
    u->best_obj_thread = w;
  }
  for (int k = 0; k < kNumCounts; ++k) {
    u->totals[k] += r.counts[k] - u->last[k][w];
    u->last[k][w] = r.counts[k];
  }
  const double bound = u->sense * r.bound;
  if (u->mode == kModeNode) {
    u->thread_bounds[w] = bound;
    u->best_bound = kInf;
    u->best_bound_thread = -1;
    for (int j = 0; j < u->count; ++j)
      if (u->active[j] && u->thread_bounds[j] < u->best_bound) {
        u->best_bound = u->thread_bounds[j];
        u->best_bound_thread = j;
      }
  } else if (bound > u->best_bound) {
    u->best_bound = bound;
    u->best_bound_thread = w;
  }
  if (ZQmipsol *s = u->model->mipsol) {
    if (std::fabs(u->best_bound) < kInf) s->mip_bestbound = u->sense * u->best_bound;
    s->active_nodes = u->totals[kActive];
  }
  if (std::fabs(u->best_bound - u->best_obj) < kBoundMeetsObjective && u->best_obj < kInf) {
    u->closed.store(1);
    u->finished.store(1);
  }
}

int ParaCallbackMIP(ZQmodel *model, void *data, double objective, double *x) {
  auto *u = static_cast<para_userdata *>(data);
  const int w = tl_para_thread < u->count ? tl_para_thread : 0;
  const ThreadReport r = read_report(model);
  {
    const std::lock_guard<std::mutex> hold(u->lock);
    if (u->calls % kHeaderEvery == 0)
      ZQlogmod(u->model, u->print_level, "\n%3s%15s%15s%18s%18s%10s", "TID", "BOUND(LOCAL)",
               "OBJ(LOCAL)", "BESTBOUND(TID)", "BEST OBJ(TID)", "TIME");
    merge_report(u, w, r, x, objective);
    char bnd[48], obj[48];
    std::snprintf(bnd, sizeof bnd, "%.5e(%d)", u->sense * u->best_bound, u->best_bound_thread);
    std::snprintf(obj, sizeof obj, "%.5e(%d)", u->sense * u->best_obj, u->best_obj_thread);
    ZQlogmod(u->model, u->print_level, "\n%3d%15.5e%15.5e%18s%18s%10.2f", w, r.bound, r.obj, bnd,
             obj, std::difftime(std::time(nullptr), u->start));
  }
  // The host hears of incumbents from thread 0 only, with the caller's model.
  if (w != 0 || !u->mip_cb || !x) return 0;
  return reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(u->mip_cb)(u->model, u->mip_cb_data, objective, x);
}

// Thread counts and print levels of a parallel solve, put back at the end.
struct SavedSettings {
  int mip_threads = kParamUnread, threads = kParamUnread;
  int mip_pl = kParamUnread, lp_pl = kParamUnread, nlp_pl = kParamUnread;
};

int save_threads(ZQmodel *m, SavedSettings &s) {
  int rc = model_get_int_param(m, ZQ_IPARAM_MIP_NUM_THREADS, &s.mip_threads);
  if (!rc) rc = model_get_int_param(m, ZQ_IPARAM_NUM_THREADS, &s.threads);
  if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_NUM_THREADS, 1);
  if (!rc) rc = ZQsetModelIntParameter(m, ZQ_IPARAM_NUM_THREADS, 1);
  if (!rc) rc = model_get_int_param(m, ZQ_IPARAM_MIP_PRINTLEVEL, &s.mip_pl);
  if (!rc) rc = model_get_int_param(m, ZQ_IPARAM_LP_PRINTLEVEL, &s.lp_pl);
  if (!rc) rc = model_get_int_param(m, ZQ_IPARAM_NLP_PRINTLEVEL, &s.nlp_pl);
  return rc;
}

void quiet(ZQmodel *m) {
  ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
}

void restore_settings(ZQmodel *m, const SavedSettings &s, const para_userdata *u) {
  const std::pair<int, int> params[] = {{ZQ_IPARAM_MIP_PRINTLEVEL, s.mip_pl},
                                        {ZQ_IPARAM_LP_PRINTLEVEL, s.lp_pl},
                                        {ZQ_IPARAM_NLP_PRINTLEVEL, s.nlp_pl},
                                        {ZQ_IPARAM_MIP_NUM_THREADS, s.mip_threads},
                                        {ZQ_IPARAM_NUM_THREADS, s.threads}};
  for (const auto &[id, v] : params)
    if (v != kParamUnread) ZQsetModelIntParameter(m, id, v);
  if (!u) return;
  m->cb_mip = u->mip_cb;
  m->cb_mip_data = u->mip_cb_data;
  m->cb_progress = u->progress_cb;
  m->cb_progress_data = u->progress_cb_data;
}

// The caller's block gets n zeroed thread times (the block is made when
// missing); null when memory runs out.
double *prepare_thread_times(ZQmodel *m, int n) {
  if (!m->mipsol && ZQmipallocateSolution(m) != 0) return nullptr;
  auto *times = static_cast<double *>(std::calloc(n, sizeof(double)));
  if (!times) return nullptr;
  std::free(m->mipsol->thread_times);
  m->mipsol->thread_times = times;
  m->mipsol->cc_nthreads = n;
  return times;
}

// The copy's callbacks are the run's; the host's proposal callbacks and
// log stay with the caller (the run's table reaches the host's log under
// the record's lock, never from two threads at once).
void install_para_callbacks(ZQmodel *copy, para_userdata *u) {
  ZQsetCallback(copy, ParaCallback, u);
  ZQsetMIPCallback(copy, ParaCallbackMIP, u);
  copy->cb_ins_mipsol = copy->cb_ins_mipobj = nullptr;
  copy->cb_log = nullptr;
  copy->cb_log_dispatch = nullptr;
}

// A copy's result: status, objective and bound in the model's sense.
struct CopyResult {
  int status = ZQ_STATUS_UNKNOWN;
  double obj = kInf, bound = -kInf;
};

CopyResult result_of(ZQmodel *m, int sense) {
  CopyResult r;
  if (!m->mipsol) return r;
  double v = 0;
  if (model_get_info(m, ZQ_IINFO_MIP_STATUS, &r.status) != 0) r.status = ZQ_STATUS_UNKNOWN;
  if (usable(r.status) && model_get_info(m, ZQ_DINFO_MIP_OBJ, &v) == 0) r.obj = sense * v;
  if (model_get_info(m, ZQ_DINFO_MIP_BESTBOUND, &v) == 0 && std::fabs(v) < kInf)
    r.bound = sense * v;
  if (r.status == ZQ_STATUS_INFEASIBLE) r.bound = kInf;
  return r;
}

// Installs a copy's point, status, objective and bound in the caller's block.
void install_solution(ZQmodel *model, ZQmodel *from, int status, double bound) {
  ZQmipsol *s = model->mipsol;
  const ZQmipsol *f = from ? from->mipsol : nullptr;
  s->MIPstatus = status;
  if (f && f->mip_x && s->mip_x) {
    for (int j = 0; j < model->nvars; ++j) s->mip_x[j] = f->mip_x[j];
    s->mip_obj = f->mip_obj;
  }
  if (std::fabs(bound) < kInf) s->mip_bestbound = model->objsense * bound;
  if (status == ZQ_STATUS_OPTIMAL) s->mip_bestbound = s->mip_obj;
  if (usable(status)) {
    const double o = s->mip_obj, b = s->mip_bestbound;
    s->mip_abs_gap = std::fabs(o - b);
    s->mip_rel_gap = s->mip_abs_gap / std::fmax(1.0, std::fmax(std::fabs(o), std::fabs(b)));
  }
}

void log_best(ZQmodel *model, int print_level) {
  if (print_level == 0 || !model->cb_log_dispatch) return;
  char text[128];
  std::snprintf(text, sizeof text, "\nBest Bound = %e\nBest IP Obj = %e",
                model->mipsol->mip_bestbound, model->mipsol->mip_obj);
  model->cb_log_dispatch(model, text, model->cb_log_data);
}

// ---- priority solve ----

struct PriorityTask {
  ZQ_STRATEGY_FUNC strategy = nullptr;  // registered strategy, or null for a built-in task
  int slot = 0;
};

std::vector<PriorityTask> priority_tasks(const ZQmodel *model, int t) {
  std::vector<PriorityTask> tasks;
  const int nslots = model->cc_nslots < t ? model->cc_nslots : t;
  for (int i = 0; i < nslots; ++i)
    if (model->cc_slots[i].cc_strategy) tasks.push_back({model->cc_slots[i].cc_strategy, i});
  if (tasks.empty())
    for (int i = 0; i < kPlainTasks; ++i) tasks.push_back({nullptr, i});
  return tasks;
}

// Configures the copy of one task on the calling thread, before the region
// (host strategies are never called from the workers, and the relaxation
// solves of the lists do not run side by side on one environment): a
// built-in task loads its list, a registered strategy configures the copy.
// *solve tells whether the copy is then solved: always for a built-in task,
// only with branching priorities for a strategy.
int configure_priority_task(ZQmodel *copy, const PriorityTask &task, ZQmodel *caller, bool *solve) {
  *solve = true;
  if (task.strategy) {
    task.strategy(copy, task.slot, caller->cc_strategy_data);
    *solve = copy->var_priority != nullptr;
    return 0;
  }
  switch (task.slot) {
    case 0:
      return ZQparaPriorityMostFrac(copy, 1);
    case 1:
      return ZQparaPriorityMostFrac(copy, 0);
    case 2:
      return ZQparaPriorityRandom(copy, 1);
    case 3:
      return ZQparaPriorityRandom(copy, 0);
    default:
      return 0;
  }
}

struct ParaRun {
  ZQmodel *model = nullptr;
  SavedSettings saved;
  para_userdata *u = nullptr;
  std::vector<ZQmodel *> copies;
  int t = 1;
  int print_level = 0;
  ~ParaRun() {
    for (ZQmodel *&c : copies)
      if (c) ZQdeleteModel(&c);
    restore_settings(model, saved, u);
    ZQdelUserData(u);
  }
};

void priority_region(ParaRun &p, const std::vector<char> &solve, double *times) {
  para_userdata *u = p.u;
  const int ntasks = static_cast<int>(solve.size());
#pragma omp parallel for schedule(static) num_threads(p.t)
  for (int i = 0; i < ntasks; ++i) {
    if (u->error.load() || u->finished.load() || !solve[i]) continue;
    const int w = omp_get_thread_num();
    tl_para_thread = w;
    {
      const std::lock_guard<std::mutex> hold(u->lock);
      u->active[w] = 1;
    }
    install_para_callbacks(p.copies[i], u);
    const double t0 = ZQgetTic();
    int status = ZQ_STATUS_UNKNOWN;
    const int rc = ZQsolveMIPSerial(p.copies[i], &status);
    times[w] += ZQgetTic() - t0;
    // Only a completed solve ends the race; a solve stopped because the
    // race was over is no error.
    if (rc == 0 && (completed(status) || status == ZQ_STATUS_INFEASIBLE)) u->finished.store(1);
    if (rc && !u->finished.load()) u->error.store(rc);
    if (!rc) ParaCallbackMIP(p.copies[i], u, 0.0, nullptr);
  }
}

// Step 5: the best copy's result, by proof first: an optimal copy, else the
// best feasible point, else a proof of infeasibility; without any, the
// caller's status stays unknown.
int priority_result(ParaRun &p) {
  ZQmodel *model = p.model;
  const int sense = model->objsense;
  ZQmodel *best = nullptr;
  CopyResult b;
  double bound = -kInf;
  bool infeasible = false;
  for (ZQmodel *c : p.copies) {
    const CopyResult r = result_of(c, sense);
    if (r.bound > bound) bound = r.bound;
    infeasible = infeasible || r.status == ZQ_STATUS_INFEASIBLE;
    if (!usable(r.status)) continue;
    const bool better_proof = completed(r.status) && !completed(b.status);
    if (!best || better_proof || (completed(r.status) == completed(b.status) && r.obj < b.obj)) {
      best = c;
      b = r;
    }
  }
  if (best)
    install_solution(model, best, completed(b.status) ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_FEASIBLE,
                     bound);
  else
    install_solution(model, nullptr, infeasible ? ZQ_STATUS_INFEASIBLE : ZQ_STATUS_UNKNOWN, bound);
  log_best(model, p.print_level);
  return p.print_level ? ZQI_DispSolStatsMIP(model) : 0;
}

int priority_body(ParaRun &p) {
  ZQmodel *model = p.model;
  if (int rc = save_threads(model, p.saved)) return rc;
  const std::vector<PriorityTask> tasks = priority_tasks(model, p.saved.mip_threads);
  const int ntasks = static_cast<int>(tasks.size());
  p.t = std::min(ntasks, p.saved.mip_threads);
  p.print_level = p.saved.mip_pl;
  p.u = make_userdata(model, p.t < 1 ? 1 : p.t, kModePriority, p.print_level);
  if (p.t < 2) {
    ZQlogmod(model, p.print_level, "\nConcurrent threads is %d, switching to serial MIP solver.",
             p.t);
    return ZQsolveMIPSerial(model, nullptr);
  }
  quiet(model);
  double *times = prepare_thread_times(model, p.t);
  if (!times) return ZQERR_OUT_OF_MEMORY;
  std::vector<char> solve(ntasks, 0);
  for (int i = 0; i < ntasks; ++i) {
    int rc = 0;
    ZQmodel *copy = ZQcopyModel(model, &rc);
    if (!copy) return rc ? rc : ZQERR_OUT_OF_MEMORY;
    copy->SplexPam_->inConcurrent = 1;
    p.copies.push_back(copy);
    bool s = false;
    if ((rc = configure_priority_task(copy, tasks[i], model, &s))) return rc;
    solve[i] = s;
  }
  priority_region(p, solve, times);
  if (p.u->progress_cb)
    reinterpret_cast<ZQ_CALLBACK_FUNC>(p.u->progress_cb)(model, ZQLOC_END_OF_SOLVE,
                                                         p.u->progress_cb_data);
  if (p.print_level) cc_workload_report(model, "\nThread", times, p.t);
  if (int rc = p.u->error.load()) return rc;
  return priority_result(p);
}

// ---- node solve ----

struct Subproblem {
  ZQmodel *m = nullptr;
  std::vector<double> x;  // relaxation point, empty when it has none
};

bool relaxation_point(ZQmodel *m, std::vector<double> *x) {
  int st = ZQ_STATUS_UNKNOWN;
  model_get_info(m, ZQ_IINFO_PRIMAL_STATUS, &st);
  if (!completed(st)) return false;
  x->assign(m->nvars, 0.0);
  return ZQgetPrimalSolution(m, x->data()) == 0;
}

// The integer column whose value is nearest a half, -1 when none is fractional.
int most_fractional(const ZQmodel *m, const std::vector<double> &x) {
  int pick = -1;
  double best = 0.5;
  for (int j = 0; j < m->nvars; ++j) {
    if (!m->vartype || (m->vartype[j] != 'B' && m->vartype[j] != 'I')) continue;
    const double d = std::fabs(x[j] - std::floor(x[j]) - 0.5);
    if (d < best) {
      best = d;
      pick = j;
    }
  }
  return pick;
}

// One branch of P on column j: solved with the barrier; dropped only on a
// proof of infeasibility; kept with its point when the relaxation is
// optimal, else kept (unsplit) for the MIP solve to settle.
int add_branch(ZQmodel *p, std::vector<Subproblem> *open, std::vector<Subproblem> *done) {
  int st = ZQ_STATUS_UNKNOWN;
  const int rc = ZQoptimize(p, ZQ_METHOD_BARRIER, &st);
  if (rc && rc != ZQERR_NUMERIC_INSTABILITY) return rc;
  model_get_info(p, ZQ_IINFO_PRIMAL_STATUS, &st);
  if (st == ZQ_STATUS_INFEASIBLE) return 0;
  Subproblem s;
  const bool point = relaxation_point(p, &s.x);
  int crc = 0;
  s.m = ZQcopyModel(p, &crc);
  if (!s.m) return crc ? crc : ZQERR_OUT_OF_MEMORY;
  s.m->SplexPam_->inConcurrent = 1;
  if (point)
    open->push_back(std::move(s));
  else
    done->push_back(std::move(s));
  return 0;
}

int split(ZQmodel *model, int s, std::vector<Subproblem> *subs) {
  std::vector<Subproblem> open, done;
  Subproblem root;
  int rc = 0;
  root.m = ZQcopyModel(model, &rc);
  if (!root.m) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  root.m->SplexPam_->inConcurrent = 1;
  root.m->cb_progress = nullptr;
  int st = ZQ_STATUS_UNKNOWN;
  rc = ZQoptimize(root.m, ZQ_METHOD_FREE, &st);
  if (!rc && relaxation_point(root.m, &root.x))
    open.push_back(std::move(root));
  else if (!rc)
    done.push_back(std::move(root));
  else
    ZQdeleteModel(&root.m);
  while (!rc && !open.empty() && static_cast<int>(open.size() + done.size()) < s) {
    Subproblem p = std::move(open.back());
    open.pop_back();
    const int j = most_fractional(p.m, p.x);
    if (j < 0) {
      done.push_back(std::move(p));
      continue;
    }
    const double v = std::floor(p.x[j]), hi = p.m->ub[j];
    const int col[] = {j};
    const double down[] = {v}, up[] = {v + 1};
    rc = ZQmodifyUpperBounds(p.m, 1, col, down);
    if (!rc) rc = add_branch(p.m, &open, &done);
    if (!rc) rc = ZQmodifyUpperBounds(p.m, 1, col, &hi);
    if (!rc) rc = ZQmodifyLowerBounds(p.m, 1, col, up);
    if (!rc) rc = add_branch(p.m, &open, &done);
    ZQdeleteModel(&p.m);
  }
  for (auto &q : open) subs->push_back(std::move(q));
  for (auto &q : done) subs->push_back(std::move(q));
  return rc;
}

void node_region(ParaRun &p, std::vector<Subproblem> &subs, std::vector<int> &status,
                 double *times) {
  para_userdata *u = p.u;
  const int ns = static_cast<int>(subs.size());
  std::vector<std::atomic<int>> done(ns);
  std::atomic<int> ndone{0};
  for (int i = 0; i < ns && i < u->count; ++i) u->active[i] = 1;
#pragma omp parallel num_threads(p.t)
  {
    const int w = omp_get_thread_num();
    const int nt = omp_get_num_threads();
    tl_para_thread = w;
    for (int i = w; i < ns; i += nt) {
      if (u->error.load() || (u->finished.load() && !u->closed.load())) break;
      install_para_callbacks(subs[i].m, u);
      const double t0 = ZQgetTic();
      const int rc = ZQsolveMIPSerial(subs[i].m, &status[i]);
      if (status[i] == ZQ_STATUS_INFEASIBLE) {
        const std::lock_guard<std::mutex> hold(u->lock);
        u->active[w] = 0;
      }
      ParaCallbackMIP(subs[i].m, u, 0.0, nullptr);
      times[w] += ZQgetTic() - t0;
      if (rc && !u->closed.load()) {
        u->error.store(rc);
        u->finished.store(1);
        break;
      }
      done[i].store(1);
      ndone.fetch_add(1);
    }
    // Thread 0 keeps the host's view fresh until the subproblems are done
    // or the run has failed.
    if (w == 0 && nt > 1 && u->mip_cb) {
      while (ndone.load() < ns && !u->error.load()) {
        const int r = ParaCallbackMIP(p.model, u, 0.0, nullptr);
        if (r < 0) u->error.store(kRunInterrupted);
        if (r > 0) u->error.store(kRunTimeLimit);
        if (r) u->finished.store(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
      }
    }
  }
}

// Step 5: optimal only when every subproblem was settled (solved to
// optimality or proven infeasible), or the combined bound met the best
// objective; infeasible only when every subproblem was proven infeasible.
int node_result(ParaRun &p, const std::vector<Subproblem> &subs, const std::vector<int> &status) {
  ZQmodel *model = p.model;
  const int sense = model->objsense;
  ZQmodel *best = nullptr;
  double best_obj = kInf, bound = kInf;
  bool settled = true, all_infeasible = true;
  for (size_t i = 0; i < subs.size(); ++i) {
    const CopyResult r = result_of(subs[i].m, sense);
    settled = settled && (completed(status[i]) || status[i] == ZQ_STATUS_INFEASIBLE);
    all_infeasible = all_infeasible && status[i] == ZQ_STATUS_INFEASIBLE;
    if (r.bound < bound) bound = r.bound;
    if (usable(r.status) && r.obj < best_obj) {
      best_obj = r.obj;
      best = subs[i].m;
    }
  }
  int st = ZQ_STATUS_UNKNOWN;
  if (best)
    st = settled || p.u->closed.load() ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_FEASIBLE;
  else if (all_infeasible && !subs.empty())
    st = ZQ_STATUS_INFEASIBLE;
  model->mipsol->mip_obj = sense * kInf;
  install_solution(model, best, st, bound);
  log_best(model, p.print_level);
  return p.print_level ? ZQI_DispSolStatsMIP(model) : 0;
}

int node_body(ParaRun &p, std::vector<Subproblem> &subs) {
  ZQmodel *model = p.model;
  if (int rc = save_threads(model, p.saved)) return rc;
  p.t = p.saved.mip_threads;
  p.print_level = p.saved.mip_pl;
  p.u = make_userdata(model, p.t < 1 ? 1 : p.t, kModeNode, p.print_level);
  if (p.t < 2) {
    ZQlogmod(model, p.print_level, "\nConcurrent threads is %d, switching to serial MIP solver.",
             p.t);
    return ZQsolveMIPSerial(model, nullptr);
  }
  const int s = 1 << static_cast<int>(std::floor(std::log(p.t) / std::log(2.0) + 1e-12));
  quiet(model);
  double *times = prepare_thread_times(model, p.t);
  if (!times) return ZQERR_OUT_OF_MEMORY;
  int rc = split(model, s, &subs);
  for (auto &q : subs) p.copies.push_back(q.m);  // released with the run
  if (rc) return rc;
  std::vector<int> status(subs.size(), ZQ_STATUS_UNKNOWN);
  node_region(p, subs, status, times);
  if (p.u->progress_cb)
    reinterpret_cast<ZQ_CALLBACK_FUNC>(p.u->progress_cb)(model, ZQLOC_END_OF_SOLVE,
                                                         p.u->progress_cb_data);
  if (p.print_level) cc_workload_report(model, "\nThread", times, p.t);
  if ((rc = p.u->error.load())) return rc;
  return node_result(p, subs, status);
}

}  // namespace

int ZQsolveParaPriorityMIP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_ || !model->BandBPam_) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  try {
    ParaRun p;
    p.model = model;
    return priority_body(p);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQsolveParaNodeMIP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_ || !model->BandBPam_) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  try {
    ParaRun p;
    p.model = model;
    std::vector<Subproblem> subs;
    return node_body(p, subs);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQsolveParaNodeMIP2(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  static const int kParams[] = {ZQ_IPARAM_SBD_NUM_THREADS,     ZQ_IPARAM_IPM_NUM_THREADS,
                                ZQ_IPARAM_NLP_MSW_NUM_THREADS, ZQ_IPARAM_GOP_NUM_THREADS,
                                ZQ_IPARAM_STOC_NUM_THREADS,    ZQ_IPARAM_BNP_NUM_THREADS,
                                ZQ_IPARAM_GA_NUM_THREADS,      ZQ_IPARAM_MULTITHREAD_MODE};
  constexpr int n = static_cast<int>(sizeof kParams / sizeof kParams[0]);
  int saved[n];
  int read = 0, rc = 0;
  for (; read < n; ++read) {
    if ((rc = model_get_int_param(model, kParams[read], &saved[read]))) break;
    if ((rc = ZQsetModelIntParameter(model, kParams[read], 1))) {
      ++read;
      break;
    }
  }
  if (!rc) rc = ZQsolveMIPSerial(model, nullptr);
  for (int k = 0; k < read; ++k) ZQsetModelIntParameter(model, kParams[k], saved[k]);
  return rc;
}
