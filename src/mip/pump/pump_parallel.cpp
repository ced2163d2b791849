// The feasibility pump in several threads at once.
//
// Up to nine tasks run the pump with the caller's arguments, each on a slave
// (a private copy of the search record on its own copy of the working model,
// made by bnb_para_copy_b) and each with a different weight of the model
// objective in the pump's distance function. Slaves report to nobody: the
// progress callback of every slave model publishes its slave's counters,
// bounds and incumbent into the task's mailbox, and on thread 0 (the calling
// thread) merges every mailbox into the master while the tasks run: work
// counters since the last merge, best bound, cutoff, and every better slave
// incumbent through the master's own incumbent update (so the cutoff test,
// the root reduced-cost fixing, the host's MIP callback and the log line are
// the master's). A master proven optimal stops every task. Each task
// publishes once more when its pump has returned and the calling thread
// merges once more after the region, so that no incumbent found by a task
// stopped meanwhile is lost. Solvers inside a task run single-threaded: the
// thread-count parameters of the working model are held at 1 for the run and
// put back on every way out.
#include "mip/pump/pump_parallel.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "env/param_records.h"
#include "foundation/lt_time.h"
#include "mip/bnb/bnb_services.h"
#include "mip/para/para.h"
#include "mip/pump/pump.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kMaxTasks = 9;
// Objective weights of tasks 1 .. 8; task 0 keeps the master's.
constexpr double kTaskWeight[kMaxTasks] = {-1, 0, 0.25, 0.75, 0.3, 0.4, 0.5, 0.6, 0.7};
constexpr int kThreadParams[] = {ZQ_IPARAM_SBD_NUM_THREADS,     ZQ_IPARAM_IPM_NUM_THREADS,
                                 ZQ_IPARAM_NLP_MSW_NUM_THREADS, ZQ_IPARAM_MIP_NUM_THREADS,
                                 ZQ_IPARAM_GOP_NUM_THREADS,     ZQ_IPARAM_STOC_NUM_THREADS,
                                 ZQ_IPARAM_BNP_NUM_THREADS,     ZQ_IPARAM_GA_NUM_THREADS,
                                 ZQ_IPARAM_MULTITHREAD_MODE,    ZQ_IPARAM_NUM_THREADS};
constexpr int kNumThreadParams = sizeof kThreadParams / sizeof kThreadParams[0];
constexpr int kNotSaved = -99;
constexpr int kPollLocation = 5;  // location code of the master's poll
constexpr double kNoBound = -1e30;

// Run counters of the process (diagnostics).
std::atomic<long> g_runs{0}, g_slaves{0}, g_taken{0}, g_closed{0};

// The pump's arguments as the caller gave them.
struct pump_call {
  const double *start;
  int pass, wide;
  double time_limit, stall_time, work_limit, stall_work;
  int cut_mode, list_count;
  const int *row_list;
  int timed;
  const lt_time *since;
};

struct para_fp_shared;

// What a slave model's progress callback is handed: the run and its task.
struct slave_tag {
  para_fp_shared *sh = nullptr;
  int task = 0;
};

// A slave's state as its own thread last published it.
struct mailbox {
  bool valid = false;
  int lp_solves = 0;
  double iter_sim = 0, iter_ipm = 0, iter_nlp = 0;
  double best_bound = kNoBound, cutoff = BNB_INF;
  int status = BNB_NO_RESULT;
  double best_obj = 0;     // in the model's sense
  double fp_distance = 0;
  lt_time opt_time{};      // the record's time in relaxation solves
  bool has_mipsol = false;
  lt_time mipsol_time{};   // and that of its MIP solution block
  bool has_sol = false;    // the LP solution block's values below
  double pobj = 0, pinfeas = 0;
  std::vector<double> x;   // the incumbent (empty: none yet)
  double x_obj = 0;
};

// One task's slave.
struct slave {
  para_slot slot;
  slave_tag tag;
  mailbox box;
  char buf[1024] = {};
};

// What the tasks and the slave callbacks share.
struct para_fp_shared {
  bnbdata *master = nullptr;
  slave *slaves = nullptr;
  int tasks = 0;
  int mode = 0;                        // ZQ_IPARAM_MIP_PARA_FP_MODE
  double timlim = -1;                  // the master's time limit for its log lines
  std::atomic<int> stop[kMaxTasks];    // per task: stop its solves at the next poll
  std::atomic<int> finished[kMaxTasks];
  std::atomic<int> done{0};            // the run was ended on purpose (mode 1 or proven)
  std::atomic<int> host_stop{0};       // the master's poll asked to stop (time or host)
  std::atomic<int> update_err{0};      // the master's incumbent update asked to stop
  std::mutex b;                        // the merge lock
  int result[kMaxTasks] = {};
  double busy[kMaxTasks] = {};
};

bool has_incumbent(int status) {
  return status == BNB_INCUMBENT || status == BNB_OPTIMAL || status == BNB_TOL_MET;
}

void stop_all(para_fp_shared *sh) {
  for (int k = 0; k < sh->tasks; ++k) sh->stop[k].store(1, std::memory_order_relaxed);
}

void stop_others(para_fp_shared *sh, int i) {
  for (int k = 0; k < sh->tasks; ++k)
    if (k != i) sh->stop[k].store(1, std::memory_order_relaxed);
}

bool any_stop(const para_fp_shared *sh) {
  for (int k = 0; k < sh->tasks; ++k)
    if (sh->stop[k].load(std::memory_order_relaxed)) return true;
  return false;
}

// Slave s's state into its mailbox; on the slave's own thread (or after
// the region), under the merge lock.
void publish(slave *s) {
  const bnbdata *b = s->slot.b;
  mailbox &m = s->box;
  if (!b) return;
  m.valid = true;
  m.lp_solves = b->lp_solves;
  m.iter_sim = b->iter_sim, m.iter_ipm = b->iter_ipm, m.iter_nlp = b->iter_nlp;
  m.best_bound = b->best_bound, m.cutoff = b->cutoff;
  m.status = b->bnb_status;
  m.best_obj = b->best_obj;
  m.fp_distance = b->fp_distance;
  m.opt_time = b->opt_time;
  const ZQmipsol *ms = b->model->mipsol;
  m.has_mipsol = ms != nullptr;
  if (ms) m.mipsol_time = ms->opt_time;
  const ZQsol *ls = b->model->sol;
  m.has_sol = ls != nullptr;
  if (ls) m.pobj = ls->pobj, m.pinfeas = ls->pinfeas;
  if (has_incumbent(b->bnb_status) && b->inc_x &&
      (m.x.empty() || bnb_sense(b) * b->best_obj < bnb_sense(b) * m.x_obj)) {
    const int n = b->model->nvars;
    m.x.assign(b->inc_x, b->inc_x + n);
    m.x_obj = b->best_obj;
  }
}

// Every mailbox into the master; on the calling thread, under the merge
// lock. 0, or the incumbent update's stop code.
int merge(para_fp_shared *sh) {
  bnbdata *M = sh->master;
  const double sM = bnb_sense(M);
  // Work done since the last merge.
  for (int i = 0; i < sh->tasks; ++i) {
    slave &s = sh->slaves[i];
    if (!s.slot.b || !s.box.valid) continue;
    para_base &base = s.slot.base;
    M->lp_solves += s.box.lp_solves - base.lp_solves, base.lp_solves = s.box.lp_solves;
    M->iter_sim += s.box.iter_sim - base.iter_sim, base.iter_sim = s.box.iter_sim;
    M->iter_ipm += s.box.iter_ipm - base.iter_ipm, base.iter_ipm = s.box.iter_ipm;
    M->iter_nlp += s.box.iter_nlp - base.iter_nlp, base.iter_nlp = s.box.iter_nlp;
  }
  if (ZQsol *ls = M->model->sol)
    for (int i = 0; i < sh->tasks; ++i)
      if (sh->slaves[i].box.valid && sh->slaves[i].box.has_sol) {
        ls->pobj = sh->slaves[i].box.pobj, ls->pinfeas = sh->slaves[i].box.pinfeas;
        break;
      }
  // Bounds: the best slave bound (a slave's bound holds for the whole
  // model: every slave searches the master's whole box); the least cutoff.
  double bound = kNoBound, cut = BNB_INF;
  for (int i = 0; i < sh->tasks; ++i) {
    const mailbox &m = sh->slaves[i].box;
    if (!sh->slaves[i].slot.b || !m.valid) continue;
    bound = std::max(bound, m.best_bound);
    if (m.status != BNB_INFEASIBLE) cut = std::min(cut, m.cutoff);
  }
  if (bound > kNoBound && bound > M->best_bound) M->best_bound = bound;
  // Solve-time stamps: those of the slave that has spent the most (every
  // slave's clock went on from the master's), compared as the log shows
  // them, in hundredths of a second.
  ZQmipsol *mms = M->model->mipsol;
  for (int i = 0; i < sh->tasks; ++i) {
    const mailbox &m = sh->slaves[i].box;
    if (!sh->slaves[i].slot.b || !m.valid) continue;
    if (lt_get_hsec(m.opt_time) > lt_get_hsec(M->opt_time)) M->opt_time = m.opt_time;
    if (mms && m.has_mipsol && lt_get_hsec(m.mipsol_time) > lt_get_hsec(mms->opt_time))
      mms->opt_time = m.mipsol_time;
  }
  // Incumbents, in slave order, through the master's own update (which
  // takes only points that beat its cutoff, fixes by reduced costs at the
  // root and prints the line).
  int rc = 0;
  for (int i = 0; i < sh->tasks && !rc; ++i) {
    const mailbox &m = sh->slaves[i].box;
    if (!sh->slaves[i].slot.b || !m.valid || m.x.empty()) continue;
    if (has_incumbent(M->bnb_status) && sM * m.x_obj >= sM * M->best_obj) continue;
    const double before = M->best_obj;
    const int had = M->bnb_status;
    int st = 0;
    bnb_update_ipsol(M, m.x.data(), -1, 1, 1, m.x_obj, sh->timlim, &st, PUMP_SOURCE);
    if (M->best_obj != before || had != M->bnb_status) {
      g_taken.fetch_add(1, std::memory_order_relaxed);
      M->fp_distance = m.fp_distance;
    }
    rc = st;
  }
  if (cut < M->cutoff) M->cutoff = cut;
  return rc;
}

// The master proven optimal (or, searching against a cutoff objective,
// proven to hold nothing better): every task stops.
void close_if_proven(para_fp_shared *sh, bool running) {
  bnbdata *M = sh->master;
  if (!bnb_check_if_opt(M)) return;
  ZQmipsol *ms = M->model->mipsol;
  if (M->bnb_status == BNB_INCUMBENT) {
    M->bnb_status = BNB_OPTIMAL;
    if (ms) ms->MIPstatus = 1;
  } else if (!has_incumbent(M->bnb_status)) {
    M->bnb_status = BNB_INFEASIBLE;
    if (ms) ms->MIPstatus = 3;
  }
  if (running) g_closed.fetch_add(1, std::memory_order_relaxed);
  sh->done.store(1, std::memory_order_relaxed);
  stop_all(sh);
}

// The progress callback of every slave model: -1 stops the slave's solve.
int slave_poll(ZQmodel *, int, void *data) {
  const slave_tag *tag = static_cast<slave_tag *>(data);
  para_fp_shared *sh = tag->sh;
  if (any_stop(sh)) return -1;
  std::lock_guard<std::mutex> lock(sh->b);
  publish(&sh->slaves[tag->task]);
  if (omp_get_thread_num() != 0) return 0;
  if (int st = merge(sh)) {
    sh->update_err.store(st, std::memory_order_relaxed);
    stop_all(sh);
    return -1;
  }
  close_if_proven(sh, true);
  if (sh->done.load(std::memory_order_relaxed)) return -1;
  const int t = bnb_timelapsed(sh->master, kPollLocation, 1, -1.0);
  if (t != 0) {
    sh->host_stop.store(t, std::memory_order_relaxed);
    stop_all(sh);
  }
  return t;
}

struct saved_params {
  int value[kNumThreadParams];
  saved_params() {
    for (int &v : value) v = kNotSaved;
  }
};

int hold_threads(ZQmodel *m, saved_params *s) {
  for (int k = 0; k < kNumThreadParams; ++k) {
    int v = 0;
    if (int rc = model_get_int_param(m, kThreadParams[k], &v)) return rc;
    s->value[k] = v;
    if (int rc = ZQsetModelIntParameter(m, kThreadParams[k], 1)) return rc;
  }
  return 0;
}

void release_threads(ZQmodel *m, const saved_params &s) {
  for (int k = 0; k < kNumThreadParams; ++k)
    if (s.value[k] != kNotSaved) ZQsetModelIntParameter(m, kThreadParams[k], s.value[k]);
}

// The profiling parent's block gets T thread entries (grown when shorter).
int setup_thread_times(ZQmodel *parent, int t) {
  ZQmipsol *s = parent->mipsol;
  if (!s) return 0;
  if (!s->thread_load || s->mip_threads < t) {
    double *times = static_cast<double *>(std::calloc(static_cast<size_t>(t), sizeof(double)));
    if (!times) return ZQERR_OUT_OF_MEMORY;
    if (s->thread_load)
      for (int j = 0; j < s->mip_threads; ++j) times[j] = s->thread_load[j];
    std::free(s->thread_load);
    s->thread_load = times;
  }
  s->mip_threads = t;
  return 0;
}

// Slave i: bnb_para_copy_b's copy of the master, printing nothing, with the
// run's progress callback and no MIP callback, its baselines taken now.
int make_slave(bnbdata *M, slave *S, para_fp_shared *sh, int task) {
  if (int rc = bnb_para_copy_b(M, &S->slot)) return rc;
  g_slaves.fetch_add(1, std::memory_order_relaxed);
  bnbdata *b = S->slot.b;
  b->printlevel = 0;
  b->msgbuf = S->buf;
  ZQmodel *c = b->model;
  c->SplexPam_->callbackfreq = 0;
  S->tag.sh = sh, S->tag.task = task;
  ZQsetCallback(c, slave_poll, &S->tag);
  ZQsetMIPCallback(c, nullptr, nullptr);
  para_take_baselines(S->slot, false);
  return 0;
}

// The slave's root relaxation (its model copy holds no solved relaxation);
// true when the pump can run from it.
bool slave_root(bnbdata *b, int *err) {
  *err = 0;
  int st = 0;
  bnb_optimizeLP(b, &st, b->sub_level > 0 ? 4 : 2, -BNB_INF, 1);
  const int r = check_lpstatus(b, st, 1, err, b->msgbuf);
  return r != ROOT_STOPPED && r != ROOT_DECIDED && r != ROOT_UNBOUNDED && r != ROOT_FAILED &&
         *err == 0;
}

// Task i of the region.
void run_task(para_fp_shared *sh, int i, const pump_call &a) {
  const lt_time t0 = lt_get_realtime();
  slave &s = sh->slaves[i];
  bnbdata *b = s.slot.b;
  int rc = 0;
  if (!sh->stop[i].load(std::memory_order_relaxed) && slave_root(b, &rc)) {
    if (i > 0) b->fp_weight = kTaskWeight[i];
    int st = 0;
    rc = bnb_heu_feas_pump(b, &st, a.start, 0, a.pass, a.wide, a.time_limit, a.stall_time,
                           a.work_limit, a.stall_work, a.cut_mode, a.list_count, a.row_list,
                           a.timed, a.since);
  }
  {
    std::lock_guard<std::mutex> lock(sh->b);
    publish(&s);
  }
  sh->result[i] = rc;
  const lt_time t1 = lt_get_realtime();
  sh->busy[i] = lt_get_dsec(lt_diff_time(&t1, &t0));
  if (rc) stop_others(sh, i);
  if (rc == 0 && i == 0 && sh->mode == 1) {
    sh->done.store(1, std::memory_order_relaxed);
    stop_others(sh, i);
  }
  sh->finished[i].store(1, std::memory_order_release);
}

// Thread 0, its own tasks done, keeps merging until every task is done.
void wait_for_tasks(para_fp_shared *sh) {
  for (;;) {
    // At least one poll: what the last tasks published is merged while the
    // run is still on.
    bnb_timelapsed(sh->slaves[0].slot.b, kPollLocation, 1, -1.0);
    bool all = true;
    for (int k = 0; k < sh->tasks; ++k)
      if (!sh->finished[k].load(std::memory_order_acquire)) all = false;
    if (all) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Step 7: the tasks' results in task order.
int scan_results(const para_fp_shared &sh) {
  bool interrupted = false;
  for (int i = 0; i < sh.tasks; ++i) {
    const int r = sh.result[i];
    if (r == ZQERR_USER_INTERRUPT) {
      interrupted = true;
      continue;
    }
    if (r) return r;
  }
  if (const int e = sh.update_err.load()) return e;
  if (const int h = sh.host_stop.load()) return h > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
  return interrupted && !sh.done.load() ? ZQERR_USER_INTERRUPT : 0;
}

void add_busy_times(ZQmodel *parent, const para_fp_shared &sh, int threads) {
  ZQmipsol *s = parent ? parent->mipsol : nullptr;
  if (!s || !s->thread_load) return;
  // Tasks run on threads in contiguous blocks (static schedule).
  const int per = (sh.tasks + threads - 1) / threads;
  for (int i = 0; i < sh.tasks; ++i) {
    const int w = std::min(i / std::max(per, 1), s->mip_threads - 1);
    s->thread_load[w] += sh.busy[i];
  }
}

// The host model's progress callback, off while the slaves run (the
// master's poll still reaches the working model's).
struct held_callback {
  ZQmodel *to = nullptr;
  void *cb = nullptr;
  void *data = nullptr;
  void hold(bnbdata *M) {
    ZQmodel *o = M->orig_model;
    if (!o || o == M->model || !o->cb_progress) return;
    to = o, cb = o->cb_progress, data = o->cb_progress_data;
    o->cb_progress = nullptr, o->cb_progress_data = nullptr;
  }
  void give_back() {
    if (!to) return;
    to->cb_progress = cb, to->cb_progress_data = data;
    to = nullptr;
  }
};

int run(bnbdata *M, const pump_call &a, int T, para_fp_shared &sh, std::vector<slave> &slaves,
        ZQmodel *parent) {
  if (int rc = setup_thread_times(parent, T)) return rc;
  sh.tasks = std::min(T, kMaxTasks);
  slaves.resize(static_cast<size_t>(sh.tasks));
  sh.slaves = slaves.data();
  for (int i = 0; i < sh.tasks; ++i)
    if (int rc = make_slave(M, &slaves[static_cast<size_t>(i)], &sh, i)) return rc;
  model_get_int_param(M->model, ZQ_IPARAM_MIP_PARA_FP_MODE, &sh.mode);
  sh.timlim = M->has_timlim ? M->timlim : -1.0;
  held_callback host;
  host.hold(M);
  const int tasks = sh.tasks;
#pragma omp parallel num_threads(tasks)
  {
#pragma omp for schedule(static) nowait
    for (int i = 0; i < tasks; ++i) run_task(&sh, i, a);
    if (omp_get_thread_num() == 0) wait_for_tasks(&sh);
  }
  int rc = scan_results(sh);
  // What the tasks published last, the stopped ones' too.
  {
    std::lock_guard<std::mutex> lock(sh.b);
    for (int i = 0; i < tasks; ++i) publish(&slaves[static_cast<size_t>(i)]);
    const int mrc = merge(&sh);
    if (!rc) rc = mrc;
    if (!rc && !sh.done.load()) close_if_proven(&sh, false);
  }
  host.give_back();
  add_busy_times(parent, sh, tasks);
  return rc;
}

}  // namespace

para_fp_stats bnb_para_fp_stats() {
  para_fp_stats s;
  s.runs = g_runs.load(), s.slaves = g_slaves.load();
  s.taken = g_taken.load(), s.closed = g_closed.load();
  return s;
}

int bnb_para_heu_feas_pump(bnbdata *M, int *status, const double *start, int, int pass, int wide,
                           double time_limit, double stall_time, double work_limit,
                           double stall_work, int cut_mode, int list_count, const int *row_list,
                           int timed, const lt_time *since) {
  if (status) *status = 0;
  ZQmodel *m = M->model;
  g_runs.fetch_add(1, std::memory_order_relaxed);
  int T = 1;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_MIP_NUM_THREADS, &T)) return rc;
  T = std::max(T, 1);
  saved_params saved;
  auto sh = std::make_unique<para_fp_shared>();
  for (auto &f : sh->stop) f.store(0);
  for (auto &f : sh->finished) f.store(0);
  sh->master = M;
  std::vector<slave> slaves;
  const pump_call a{start,      pass,     wide,       time_limit, stall_time, work_limit,
                    stall_work, cut_mode, list_count, row_list,   timed,      since};
  // The model whose solution block keeps the run's statistics: the
  // profiler's owner, else the model the working one was made from, else
  // the working model itself (a missing owner never ends the search).
  ZQmodel *parent = m->prof_owner ? m->prof_owner : m->parent ? m->parent : m;
  int rc = hold_threads(m, &saved);
  if (!rc) rc = run(M, a, T, *sh, slaves, parent);
  // Slaves' profiles go into the master's as they are released.
  for (slave &s : slaves) bnb_para_delete_b(&s.slot);
  release_threads(m, saved);
  return rc;
}

bool bnb_use_para_pump(bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  int threads = 1, mode = 0, para = 0;
  if (model_get_int_param(m, ZQ_IPARAM_MIP_NUM_THREADS, &threads) ||
      model_get_int_param(m, ZQ_IPARAM_MULTITHREAD_MODE, &mode) ||
      model_get_int_param(m, ZQ_IPARAM_MIP_PARA_FP, &para))
    return false;
  return threads >= 2 && mode == 1 && para != 0 && !m->SplexPam_->inConcurrent;
}

pump_fn pump_choose(bnbdata *bnb) {
  return bnb_use_para_pump(bnb) ? &bnb_para_heu_feas_pump : &bnb_heu_feas_pump;
}
