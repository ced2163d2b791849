// The feasibility pump in several threads at once.
//
// Up to nine tasks run the pump with the caller's arguments, each on a slave:
// its own copy of the search's working model with its own search record
// loaded on it and its own root relaxation, and each with a different weight
// of the model objective in the pump's distance function. Slaves report to
// nobody while they run: every slave model's progress callback reads only
// the run's shared stop flags (and, on thread 0, polls the master's time and
// host callback). When the region has ended, the calling thread merges the
// slaves into the master: their work counters, and every slave incumbent,
// whole, through the master's own incumbent update (so the cutoff test, the
// host's MIP callback and the log line are the master's). Solvers inside a
// task run single-threaded: the thread-count parameters of the working model
// are held at 1 for the run and put back on every way out.
#include <omp.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "env/param_records.h"
#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata_activity.h"
#include "mip/pump/pump.h"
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

// One task's slave: model copy and search record.
struct slave {
  ZQmodel *model = nullptr;
  bnbdata *b = nullptr;
  bool loaded = false;
  slave_tag tag;
  char buf[1024] = {};
};

// What the tasks and the slave callbacks share.
struct para_fp_shared {
  bnbdata *master = nullptr;
  int tasks = 0;
  int mode = 0;                        // ZQ_IPARAM_MIP_PARA_FP_MODE
  std::atomic<int> stop[kMaxTasks];    // per task: stop its solves at the next poll
  std::atomic<int> done{0};            // the run was ended on purpose (mode 1 after task 0)
  std::atomic<int> host_stop{0};       // the master's poll asked to stop (time or host)
  int result[kMaxTasks] = {};
  double busy[kMaxTasks] = {};
};

// The progress callback of every slave model: -1 stops the slave's solve.
// Thread 0, the calling thread, also polls the master's time and host
// callback and stops every task when that asks to stop.
int slave_poll(ZQmodel *, int, void *data) {
  const slave_tag *tag = static_cast<slave_tag *>(data);
  para_fp_shared *S = tag->sh;
  if (S->stop[tag->task].load(std::memory_order_relaxed)) return -1;
  if (omp_get_thread_num() != 0) return 0;
  const int t = bnb_timelapsed(S->master, kPollLocation, 0, -1.0);
  if (t == 0) return 0;
  S->host_stop.store(t, std::memory_order_relaxed);
  for (int i = 0; i < S->tasks; ++i) S->stop[i].store(1, std::memory_order_relaxed);
  return -1;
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

int make_slave(bnbdata *M, slave *S, para_fp_shared *sh, int task) {
  int rc = 0;
  S->model = ZQcopyModel(M->model, &rc);
  if (!S->model) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZQmodel *c = S->model;
  c->cb_log = nullptr;
  c->cb_log_dispatch = nullptr;
  c->cb_progress_aux = nullptr;
  c->SplexPam_->callbackfreq = 0;
  c->SplexPam_->inMIP = 1;
  S->tag.sh = sh, S->tag.task = task;
  ZQsetCallback(c, slave_poll, &S->tag);
  ZQsetMIPCallback(c, nullptr, nullptr);
  if (!ZQmipallocateSolution(c)) c->mipsol->tot_time = M->start_time;
  S->b = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!S->b) return ZQERR_OUT_OF_MEMORY;
  S->b->msgbuf = S->buf;
  S->loaded = true;
  rc = bnb_load(S->b, c, nullptr, c->BandBPam_, c->BandBPam_, M->start_time, 0, M->sub_level,
                M->start_time, nullptr, S->buf);
  if (rc) return rc;
  // The slave looks only for points that beat the master's.
  S->b->cutoff = M->cutoff;
  S->b->best_bound = M->best_bound;
  return 0;
}

void delete_slave(slave *S) {
  if (S->loaded) bnb_unload(S->b);
  std::free(S->b);
  S->b = nullptr;
  if (S->model) ZQdeleteModel(&S->model);
}

// The slave's root relaxation; true when the pump can run from it.
bool slave_root(bnbdata *b, int *err) {
  *err = 0;
  if (b->ip.nint > 0 && !lpdata_setup_rowbounds2(&b->lp, b->model, b->rhs, 0, b->lb, b->ub,
                                                 b->ip.intmap, b->ip.ilb, b->ip.iub))
    return false;
  int st = 0;
  bnb_optimizeLP(b, &st, b->sub_level > 0 ? 4 : 2, -BNB_INF, 1);
  const int r = check_lpstatus(b, st, 1, err, b->msgbuf);
  return r != ROOT_STOPPED && r != ROOT_DECIDED && r != ROOT_UNBOUNDED && r != ROOT_FAILED &&
         *err == 0;
}

void stop_others(para_fp_shared *sh, int i) {
  for (int k = 0; k < sh->tasks; ++k)
    if (k != i) sh->stop[k].store(1, std::memory_order_relaxed);
}

// Task i of the region.
void run_task(para_fp_shared *sh, slave *slaves, int i, const pump_call &a) {
  const lt_time t0 = lt_get_realtime();
  bnbdata *b = slaves[i].b;
  int rc = 0;
  if (!sh->stop[i].load(std::memory_order_relaxed) && slave_root(b, &rc)) {
    if (i > 0) b->fp_weight = kTaskWeight[i];
    int st = 0;
    rc = bnb_heu_feas_pump(b, &st, a.start, 0, a.pass, a.wide, a.time_limit, a.stall_time,
                           a.work_limit, a.stall_work, a.cut_mode, a.list_count, a.row_list,
                           a.timed, a.since);
  }
  sh->result[i] = rc;
  const lt_time t1 = lt_get_realtime();
  sh->busy[i] = lt_get_dsec(lt_diff_time(&t1, &t0));
  if (rc) stop_others(sh, i);
  if (rc == 0 && i == 0 && sh->mode == 1) {
    sh->done.store(1, std::memory_order_relaxed);
    stop_others(sh, i);
  }
}

// The merge of the slaves into the master, on the calling thread.
int merge(bnbdata *M, slave *slaves, const para_fp_shared &sh) {
  int rc = 0;
  for (int i = 0; i < sh.tasks; ++i) {
    const bnbdata *b = slaves[i].b;
    M->lp_solves += b->lp_solves;
    M->iter_sim += b->iter_sim, M->iter_ipm += b->iter_ipm, M->iter_nlp += b->iter_nlp;
  }
  for (int i = 0; i < sh.tasks && !rc; ++i) {
    const bnbdata *b = slaves[i].b;
    if (b->bnb_status < BNB_INCUMBENT || b->bnb_status > BNB_TOL_MET) continue;
    if (bnb_sense(M) * b->best_obj >= M->cutoff) continue;
    int st = 0;
    bnb_update_ipsol(M, b->inc_x, -1, 1, 0, b->best_obj, -1.0, &st, PUMP_SOURCE);
    rc = st;
  }
  return rc;
}

// Steps 7: the tasks' results in task order.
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

int run(bnbdata *M, const pump_call &a, int T, para_fp_shared &sh, std::vector<slave> &slaves) {
  // The model whose solution block keeps the run's statistics: the
  // profiler's owner, else the model the working one was made from, else
  // the working model itself (a missing owner never ends the search).
  ZQmodel *parent = M->model->prof_owner ? M->model->prof_owner
                    : M->model->parent   ? M->model->parent
                                         : M->model;
  if (int rc = setup_thread_times(parent, T)) return rc;
  sh.tasks = std::min(T, kMaxTasks);
  slaves.resize(static_cast<size_t>(sh.tasks));
  for (int i = 0; i < sh.tasks; ++i)
    if (int rc = make_slave(M, &slaves[static_cast<size_t>(i)], &sh, i)) return rc;
  model_get_int_param(M->model, ZQ_IPARAM_MIP_PARA_FP_MODE, &sh.mode);
  const int tasks = sh.tasks;
#pragma omp parallel for num_threads(tasks) schedule(static)
  for (int i = 0; i < tasks; ++i) run_task(&sh, slaves.data(), i, a);
  int rc = scan_results(sh);
  if (const int mrc = merge(M, slaves.data(), sh); !rc) rc = mrc;
  add_busy_times(parent, sh, tasks);
  return rc;
}

}  // namespace

int bnb_para_heu_feas_pump(bnbdata *M, int *status, const double *start, int, int pass, int wide,
                           double time_limit, double stall_time, double work_limit,
                           double stall_work, int cut_mode, int list_count, const int *row_list,
                           int timed, const lt_time *since) {
  if (status) *status = 0;
  ZQmodel *m = M->model;
  int T = 1;
  if (int rc = model_get_int_param(m, ZQ_IPARAM_MIP_NUM_THREADS, &T)) return rc;
  T = std::max(T, 1);
  saved_params saved;
  auto sh = std::make_unique<para_fp_shared>();
  for (auto &f : sh->stop) f.store(0);
  sh->master = M;
  std::vector<slave> slaves;
  const pump_call a{start,      pass,     wide,       time_limit, stall_time, work_limit,
                    stall_work, cut_mode, list_count, row_list,   timed,      since};
  int rc = hold_threads(m, &saved);
  if (!rc) rc = run(M, a, T, *sh, slaves);
  for (slave &s : slaves) delete_slave(&s);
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
