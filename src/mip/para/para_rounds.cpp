// The rounds of the parallel branch and bound.
//
// The master runs node steps alone until its tree holds enough open nodes
// (ZQ_DPARAM_MIP_PARA_INIT_NODE, else the thread count n); then it makes n
// slaves, deals its nodes over them and runs rounds. In a round every thread
// runs node steps on its own slave until the slave has used its work budget
// or, in the default iteration mode, until every slave has used it or one
// ran dry or closed its tree (a thread whose tree closed would otherwise sit
// idle while the others run on). The search's branch and iteration limits
// are dealt out over the slaves at the start of each round, since every
// slave counts only its own work. Between rounds, on the calling thread,
// the master folds the slaves' incumbents (through its own incumbent
// update, so the host's MIP callback runs on the calling thread), bounds
// and counters, polls the
// host's callback, tests its tolerances, exchanges cuts, releases exhausted
// slaves, refills empty slots by splitting the busiest slave and pushes its
// incumbent and cutoff back. Solvers inside the slaves run single-threaded:
// the thread-count parameters are held at 1 for the whole search and put
// back on every way out. A slave model calls no host function unguarded:
// its log function and MIP callback are cleared, its progress callback is
// the round's own, which only thread 0 lets through to the master's poll,
// and the evaluation callbacks of a nonlinear model go through one lock
// shared by every slave of the search, so the host's evaluator is entered
// by one thread at a time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/para/para.h"
#include "mip/para/para_team.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "model/model_access.h"
#include "model/run_settings.h"
#include "tarvo.h"

namespace {

constexpr int kNotSaved = -99;
constexpr int kPollLocation = 5;
constexpr double kDefaultRoundBudget = 2.0;  // thousands of simplex iterations
constexpr double kSimplexPerUnit = 1000.0, kOtherPerUnit = 1.2;
constexpr int kThreadParams[] = {ZQ_IPARAM_SBD_NUM_THREADS,     ZQ_IPARAM_IPM_NUM_THREADS,
                                 ZQ_IPARAM_NLP_MSW_NUM_THREADS, ZQ_IPARAM_MIP_NUM_THREADS,
                                 ZQ_IPARAM_GOP_NUM_THREADS,     ZQ_IPARAM_STOC_NUM_THREADS,
                                 ZQ_IPARAM_BNP_NUM_THREADS,     ZQ_IPARAM_GA_NUM_THREADS,
                                 ZQ_IPARAM_MULTITHREAD_MODE,    ZQ_IPARAM_NUM_THREADS};
constexpr int kNumThreadParams = sizeof kThreadParams / sizeof kThreadParams[0];

// The thread-count parameters as they were before the search.
struct saved_params {
  int value[kNumThreadParams];
  saved_params() { std::fill(value, value + kNumThreadParams, kNotSaved); }
};

int hold_params(ZQmodel *m, saved_params &p) {
  for (int k = 0; k < kNumThreadParams; ++k) {
    int v = 0;
    if (int rc = model_get_int_param(m, kThreadParams[k], &v)) return rc;
    p.value[k] = v;
    if (int rc = ZQsetModelIntParameter(m, kThreadParams[k], 1)) return rc;
  }
  return 0;
}

void restore_params(ZQmodel *m, const saved_params &p) {
  for (int k = 0; k < kNumThreadParams; ++k)
    if (p.value[k] != kNotSaved) ZQsetModelIntParameter(m, kThreadParams[k], p.value[k]);
}

// What the threads of a round share.
struct round_shared {
  bnbdata *master = nullptr;
  int n = 0;
  int iter_mode = 1;
  double timlim = -1;
  std::atomic<int> stop{0};        // 1 makes every slave model's callback answer "stop"
  std::atomic<int> round_over{0};  // iteration mode 1: every slave leaves its loop
  std::unique_ptr<std::atomic<int>[]> stopped, round_done, result, failed, closed;
  std::vector<double> busy;        // seconds of slave work per thread
  std::vector<double> busy_cpu;    // the processor seconds among them
  std::vector<para_share> share;   // each slave's part of the search's limits in this round
  explicit round_shared(int count)
      : n(count),
        stopped(new std::atomic<int>[count]),
        round_done(new std::atomic<int>[count]),
        result(new std::atomic<int>[count]),
        failed(new std::atomic<int>[count]),
        closed(new std::atomic<int>[count]),
        busy(static_cast<size_t>(count), 0.0),
        busy_cpu(static_cast<size_t>(count), 0.0),
        share(static_cast<size_t>(count)) {
    for (int k = 0; k < count; ++k) failed[k] = 0, closed[k] = 0;
  }
  void clear_round() {
    stop = 0, round_over = 0;
    for (int k = 0; k < n; ++k) stopped[k] = 0, round_done[k] = 0, result[k] = 0;
  }
  void stop_all() {
    for (int k = 0; k < n; ++k) stopped[k].store(1, std::memory_order_relaxed);
  }
  bool all_stopped() const {
    for (int k = 0; k < n; ++k)
      if (!stopped[k].load(std::memory_order_relaxed)) return false;
    return true;
  }
};

// Whether slave b has spent its part of the search's limits in this round.
bool share_spent(const bnbdata *b, const para_share &c) {
  const double total = b->iter_sim + b->iter_ipm + b->iter_nlp;
  return (c.branches >= 0 && b->branches >= c.branches) || (c.iter >= 0 && total >= c.iter) ||
         (c.iter_sim >= 0 && b->iter_sim >= c.iter_sim) ||
         (c.iter_ipm >= 0 && b->iter_ipm >= c.iter_ipm) ||
         (c.iter_nlp >= 0 && b->iter_nlp >= c.iter_nlp);
}

// The progress callback of every slave model during the rounds.
int slave_callback(ZQmodel *, int, void *data) {
  auto *sh = static_cast<round_shared *>(data);
  if (sh->stop.load(std::memory_order_relaxed)) return -1;
  if (para_team::thread_number() != 0 || !sh->master->model->cb_progress) return 0;
  return bnb_timelapsed(sh->master, kPollLocation, 1, -1.0);
}

bool has_incumbent_status(const bnbdata *b) {
  return b->bnb_status == BNB_INCUMBENT || b->bnb_status == BNB_OPTIMAL ||
         b->bnb_status == BNB_TOL_MET;
}

double rel_gap(double v, double b) {
  if (b >= v) return 0.0;
  return std::fabs(v - b) / std::fmax(std::fmax(std::fabs(v), std::fabs(b)), 1.0);
}

}  // namespace

bool para_at_master_optimum(const bnbdata *M, const bnbdata *b) {
  if (b->bnb_status != BNB_INCUMBENT && !b->usecutoffobj) return false;
  const double s = bnb_sense(b), r = b->relopttol, a = b->absopttol;
  const bool inc = has_incumbent_status(b);
  // The master's bound, and the one its restricted tree answers for.
  const double Bm = M->best_bound;
  const double Br = M->sub_kind == 1   ? M->parent_bound
                    : M->sub_kind >= 2 ? std::fmax(Bm, M->parent_bound)
                                       : Bm;
  // The slave's value (its incumbent, or the target when that is better or
  // there is no incumbent) and the reference it stops on.
  double x = s * BNB_INF, y = s * BNB_INF;
  if (inc) {
    x = b->usecutoffobj ? s * std::fmin(s * b->best_obj, s * b->cutoffobj) : b->best_obj;
    y = b->best_obj;
  } else if (b->usecutoffobj >= 2) {
    x = y = b->cutoffobj;
  }
  if (b->no_report >= 2) y = b->approx_stop;
  if (rel_gap(s * y, Br) <= r || rel_gap(s * x, Bm) < r) return true;
  return a > 0 && b->bnb_status == BNB_INCUMBENT && std::fabs(b->best_obj) < BNB_INF &&
         a > std::fabs(Br - s * b->best_obj);
}

namespace {

// A slave's busy time, read from a steady clock: a round's node solves
// often take well under the millisecond the search's own clock resolves,
// and a slave that did real work must not read as idle.
double busy_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The processor time of the calling thread.
double thread_cpu_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The process-wide time counts of the parallel searches.
std::mutex g_stats_mu;
para_round_counts g_stats;

// One slave's share of a round (thread t).
void run_slave(round_shared &sh, para_slot &sl, bnb_step_state *st, para_head_state &head, int i,
               int t) {
  const double t0 = busy_seconds(), c0 = thread_cpu_seconds();
  bnbdata *b = sl.b;
  // An empty slot, or a slave without nodes, has nothing to spend: it counts
  // as done, so that the others' budgets alone end the round.
  if (!b || bnb_para_num_active_node(b) == 0) sh.round_done[i].store(1, std::memory_order_relaxed);
  while (b && !sh.stopped[i].load(std::memory_order_relaxed)) {
    if (bnb_para_num_active_node(b) == 0) break;
    if (sh.iter_mode ? sh.round_over.load(std::memory_order_relaxed)
                     : sh.round_done[i].load(std::memory_order_relaxed))
      break;
    if (share_spent(b, sh.share[static_cast<size_t>(i)])) {
      sh.round_done[i].store(1, std::memory_order_relaxed);
      break;
    }
    int finished = 0;
    int rc = para_node_head(b, head, sh.timlim);
    if (!rc) rc = bnb_node_step(b, st, &finished);
    if (rc) {
      sh.result[i].store(rc, std::memory_order_relaxed);
      if (rc != ZQERR_TIME_LIMIT && rc != ZQERR_USER_INTERRUPT && rc != ZQERR_BRANCH_LIMIT &&
          rc != ZQERR_ITER_LIMIT)
        sh.failed[i].store(1, std::memory_order_relaxed);
      sh.stop_all();
      break;
    }
    if (finished) {
      // A closed tree frees its thread: the round ends for every slave, so
      // that the slot is refilled from the busiest tree rather than left
      // idle while the others run on.
      b->stop_reason = STOP_DONE;
      sh.closed[i].store(1, std::memory_order_relaxed);
      sh.round_done[i].store(1, std::memory_order_relaxed);
      sh.round_over.store(1, std::memory_order_relaxed);
      break;
    }
    if (bnb_para_num_active_node(b) == 0 || bnb_para_iter_limit(sl))
      sh.round_done[i].store(1, std::memory_order_relaxed);
    bool all = true;
    for (int k = 0; k < sh.n; ++k) all = all && sh.round_done[k].load(std::memory_order_relaxed);
    if (all || bnb_para_num_active_node(b) == 0) sh.round_over.store(1, std::memory_order_relaxed);
  }
  sh.busy[static_cast<size_t>(t)] += busy_seconds() - t0;
  sh.busy_cpu[static_cast<size_t>(t)] += thread_cpu_seconds() - c0;
  const bool opt = b && para_at_master_optimum(sh.master, b);
  if (sh.result[i].load(std::memory_order_relaxed) == ZQERR_USER_INTERRUPT || opt)
    sh.stop.store(1, std::memory_order_relaxed);
  sh.stopped[i].store(1, std::memory_order_relaxed);
}

// Thread 0, once its own slaves are done, keeps the master's callback and
// time limit serviced until every slave has left its loop.
void service_loop(round_shared &sh, int last) {
  ZQmodel *m = sh.master->model;
  for (;;) {
    if (sh.result[last].load(std::memory_order_relaxed)) {
      sh.stop.store(1, std::memory_order_relaxed);
      return;
    }
    const bool all = sh.all_stopped();
    const int t = bnb_timelapsed(sh.master, kPollLocation, 1, -1.0);
    if (t < 0) m->stop_flag = 1, sh.result[last].store(ZQERR_USER_INTERRUPT);
    if (t > 0) sh.result[last].store(ZQERR_TIME_LIMIT);
    if (all) return;
  }
}

// The threads of the rounds: the calling thread (team thread 0), which does
// all the work between rounds and runs slaves of its own in each round, and
// the workers of its team (para_team.h), which sleep until a round hands
// them slaves. The team outlives the search: a round wakes its workers in
// well under a millisecond, where starting threads for every round, or for
// every search, cost more than the rounds of a small tree.
struct round_team {
  int size = 1;  // threads the team offers
  long taken_back = 0;  // worker blocks the calling thread took back, over all rounds
  std::vector<std::vector<int>> block;  // per thread: the slots it runs in this round
  std::vector<double> began, ended;     // per thread: when its block began and ended (steady clock)
  std::vector<char> taken;              // per thread: its block was run by the calling thread
  double post_from = 0;                 // when the calling thread began waking the workers
  round_shared *sh = nullptr;
  std::vector<para_slot> *slots = nullptr;
  std::vector<bnb_step_state *> *steps = nullptr;
  std::vector<para_head_state> *heads = nullptr;

  explicit round_team(int threads)
      : size(std::max(threads, 1)),
        block(static_cast<size_t>(std::max(threads, 1))),
        began(static_cast<size_t>(std::max(threads, 1)), 0.0),
        ended(static_cast<size_t>(std::max(threads, 1)), 0.0),
        taken(static_cast<size_t>(std::max(threads, 1)), 0) {}
  // Team thread t's slaves of this round.
  void run_block(int t) {
    began[static_cast<size_t>(t)] = busy_seconds();
    for (int i : block[static_cast<size_t>(t)]) {
      const size_t k = static_cast<size_t>(i);
      run_slave(*sh, (*slots)[k], (*steps)[k], (*heads)[k], i, t);
    }
    ended[static_cast<size_t>(t)] = busy_seconds();
  }
  static void run_block_job(void *ctx, int t) { static_cast<round_team *>(ctx)->run_block(t); }

  // The pruning of the slaves' trees between rounds: thread t prunes the
  // slots of its block, each result in prune_rc (per slot).
  std::vector<std::vector<int>> prune_block;
  std::vector<int> prune_rc;
  void prune_slots(int t) {
    for (int i : prune_block[static_cast<size_t>(t)]) {
      const size_t k = static_cast<size_t>(i);
      int rc = ZQERR_OUT_OF_MEMORY;
      try {
        rc = bnb_prune_treebds((*slots)[k].b);
      } catch (const std::bad_alloc &) {
      }
      prune_rc[k] = rc;
    }
  }
  static void prune_job(void *ctx, int t) { static_cast<round_team *>(ctx)->prune_slots(t); }
};

// Open nodes of all slaves from which their trees are pruned on the team
// rather than on the calling thread alone: one pruning pass reads every
// open node's bound, a few hundredths of a microsecond each, where waking
// the workers costs up to a millisecond on a loaded machine.
constexpr int kTeamPruneNodes = 20000;
std::atomic<int> g_team_prune_nodes{kTeamPruneNodes};

// Every slave's tree pruned against its cutoff (bnb_prune_treebds), in
// slot order on the calling thread or, for large trees, in contiguous
// blocks of slots over the team; the first failure in slot order, else 0.
// Each pass touches its own slave only, so where it runs changes nothing
// the search sees; a worker that has not begun its block when the calling
// thread is done with its own is taken back and its block pruned here.
int prune_slaves(round_team &tm, std::vector<para_slot> &slots, long *team_prunes) {
  std::vector<int> live;
  long held = 0;
  for (size_t k = 0; k < slots.size(); ++k)
    if (slots[k].b) live.push_back(static_cast<int>(k)), held += bnb_para_num_active_node(slots[k].b);
  const int w = static_cast<int>(live.size());
  if (tm.size < 2 || w < 2 || held < g_team_prune_nodes.load(std::memory_order_relaxed)) {
    for (int k : live)
      if (int rc = bnb_prune_treebds(slots[static_cast<size_t>(k)].b)) return rc;
    return 0;
  }
  const int chunk = (w + tm.size - 1) / tm.size;
  const int threads = (w + chunk - 1) / chunk;
  tm.prune_block.resize(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t)
    tm.prune_block[static_cast<size_t>(t)].assign(live.begin() + t * chunk,
                                                  live.begin() + std::min(w, (t + 1) * chunk));
  tm.prune_rc.assign(slots.size(), 0);
  tm.slots = &slots;
  ++*team_prunes;
  para_team::start(threads, round_team::prune_job, &tm);
  tm.prune_slots(0);
  for (int t = 1; t < threads; ++t)
    if (para_team::withdraw(t)) tm.prune_slots(t);
  para_team::wait();
  for (int k : live)
    if (int rc = tm.prune_rc[static_cast<size_t>(k)]) return rc;
  return 0;
}

// Whether slave i leaves its loop before its first node step when it
// starts now: its stop has come, or in iteration mode 1 the round is over.
// Both flags only ever turn on during a round.
bool leaves_at_once(const round_shared &sh, int i) {
  return sh.stopped[i].load(std::memory_order_relaxed) ||
         (sh.iter_mode && sh.round_over.load(std::memory_order_relaxed));
}

// Once the calling thread's own slaves are done, the blocks of workers that
// have not begun theirs, and whose slaves would all leave at once, are run
// here instead: a worker started that late does no node step, and on a
// loaded machine waiting for it to be scheduled only to leave cost more
// than the round's work (lseu at 8 threads: rounds of 0.4 ms of node steps
// waiting 4 ms). What each slave's loop records at its end is the same.
void take_back_late_blocks(round_team &tm, const round_shared &sh, int threads) {
  for (int t = 1; t < threads; ++t) {
    const std::vector<int> &b = tm.block[static_cast<size_t>(t)];
    if (!std::all_of(b.begin(), b.end(), [&](int i) { return leaves_at_once(sh, i); })) continue;
    if (!para_team::withdraw(t)) continue;
    tm.run_block(t);
    // The calling thread worked on until now; worker t did nothing.
    tm.taken[static_cast<size_t>(t)] = 1;
    tm.ended[0] = tm.ended[static_cast<size_t>(t)];
    ++tm.taken_back;
  }
}

// The slaves of one round: an empty slot or a slave without nodes leaves
// its round at once, on the calling thread; the slaves with nodes are dealt
// in contiguous blocks over as many threads as there are slaves (at most the
// team), thread 0 first, so that only threads with work are woken. Returns
// the number of threads that ran slaves (0: none had nodes).
int team_round(round_team &tm, round_shared &sh, std::vector<para_slot> &slots,
               std::vector<bnb_step_state *> &steps, std::vector<para_head_state> &heads) {
  const int n = sh.n;
  std::vector<int> work;
  work.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (slots[k].b && bnb_para_num_active_node(slots[k].b) > 0) work.push_back(i);
    else run_slave(sh, slots[k], steps[k], heads[k], i, 0);
  }
  const int w = static_cast<int>(work.size());
  if (w == 0) return 0;
  const int chunk = (w + tm.size - 1) / tm.size;
  const int threads = (w + chunk - 1) / chunk;
  for (int t = 0; t < threads; ++t) {
    std::vector<int> &b = tm.block[static_cast<size_t>(t)];
    b.assign(work.begin() + t * chunk, work.begin() + std::min(w, (t + 1) * chunk));
    tm.taken[static_cast<size_t>(t)] = 0;
  }
  tm.sh = &sh, tm.slots = &slots, tm.steps = &steps, tm.heads = &heads;
  if (threads == 1) {
    tm.run_block(0);
    return 1;
  }
  tm.post_from = busy_seconds();
  para_team::start(threads, round_team::run_block_job, &tm);
  // The workers use the round's data until they are done, also when the
  // calling thread's part ends in an exception: it waits for them first.
  try {
    tm.run_block(0);
    take_back_late_blocks(tm, sh, threads);
    if (sh.master->model->cb_progress) service_loop(sh, tm.block[0].back());
  } catch (...) {
    sh.stop_all();
    sh.stop.store(1, std::memory_order_relaxed);
    para_team::wait();
    throw;
  }
  para_team::wait();
  return threads;
}

// The statistics owner's per-thread busy times get n entries.
int thread_times_fit(ZQmodel *owner, int n) {
  ZQmipsol *s = owner ? owner->mipsol : nullptr;
  if (!s) return 0;
  if (!s->thread_load || s->mip_threads < n) {
    auto *t = static_cast<double *>(std::calloc(static_cast<size_t>(n), sizeof(double)));
    if (!t) return ZQERR_OUT_OF_MEMORY;
    for (int k = 0; s->thread_load && k < s->mip_threads; ++k) t[k] = s->thread_load[k];
    std::free(s->thread_load);
    s->thread_load = t;
    s->mip_threads = n;
  }
  return 0;
}

// The master's open nodes belong to the slaves from the switch on.
void hand_over_tree(bnbdata *M) {
  M->heap.count = 0, M->heap.delay_count = 0;
  M->nlocal = M->nbacktrack = 0;
}

// The state of one parallel search and its common exit.
struct para_run {
  bnbdata *M;
  double timlim;
  int reopt;
  int n = 0;
  saved_params params;
  bnb_step_state *master_step = nullptr;
  para_head_state master_head;
  std::vector<para_slot> slots;
  std::vector<bnb_step_state *> steps;
  std::vector<para_head_state> heads;  // each slave's between-node heuristics
  // The host's progress callback of the model the search reports to, held
  // off from the start of the search to its end (the host hears of the
  // search through the working model, on the calling thread).
  ZQmodel *report_to = nullptr;
  void *report_cb = nullptr, *report_data = nullptr;
  std::unique_ptr<round_shared> sh;
  ZQmodel *owner = nullptr;
  std::vector<int> marks;  // cut marks: each slave's pool size, then the master's
  para_cut_origin origin;
  std::unique_ptr<para_eval_lock> eval;  // the evaluator lock of a nonlinear model
  para_round_counts counts;              // this search's part of the time counts

  para_run(bnbdata *m, int r, double t) : M(m), timlim(t), reopt(r) {}

  void take_marks() {
    marks.assign(static_cast<size_t>(n) + 1, 0);
    for (int k = 0; k < n; ++k)
      if (bnbdata *b = slots[static_cast<size_t>(k)].b)
        ZQgetCutsInfo(b->model, &marks[static_cast<size_t>(k)], nullptr);
    ZQgetCutsInfo(M->model, &marks[static_cast<size_t>(n)], nullptr);
  }
  void hold_report_callback() {
    ZQmodel *o = M->orig_model;
    if (!o || o == M->model || !o->cb_progress) return;
    report_to = o, report_cb = o->cb_progress, report_data = o->cb_progress_data;
    o->cb_progress = nullptr, o->cb_progress_data = nullptr;
  }
  void restore_report_callback() {
    if (!report_to) return;
    report_to->cb_progress = report_cb, report_to->cb_progress_data = report_data;
    report_to = nullptr;
  }
  int serial_phase(bool *switch_now);
  int switch_to_rounds();
  int rounds();
  int round_loop(round_team &team);
  int round_verdict();
  void count_round_spread(const round_team &team, int threads, double start, double end);
  int finish(int err);
};

int para_run::serial_phase(bool *switch_now) {
  *switch_now = false;
  double init = 0;
  model_get_dou_param(M->model, ZQ_DPARAM_MIP_PARA_INIT_NODE, &init);
  const int threshold = init > 0 ? static_cast<int>(init) : n;
  for (;;) {
    const int open = bnb_para_num_active_node(M);
    if (open == 0) return 0;
    if (open >= threshold) break;
    int finished = 0;
    if (int rc = para_node_head(M, master_head, timlim)) return rc;
    if (int rc = bnb_node_step(M, master_step, &finished)) return rc;
    if (finished) return 0;
  }
  *switch_now = true;
  return 0;
}

int para_run::switch_to_rounds() {
  sh = std::make_unique<round_shared>(n);
  sh->master = M, sh->timlim = timlim;
  slots.assign(static_cast<size_t>(n), para_slot{});
  steps.assign(static_cast<size_t>(n), nullptr);
  heads.assign(static_cast<size_t>(n), master_head);
  for (int k = 0; k < n; ++k) {
    steps[static_cast<size_t>(k)] = bnb_step_clone(master_step, 1);
    if (!steps[static_cast<size_t>(k)]) return ZQERR_OUT_OF_MEMORY;
  }
  // A nonlinear model's evaluators are reached by every slave through one lock.
  eval = std::make_unique<para_eval_lock>();
  if (para_eval_take(eval.get(), M->model))
    for (para_slot &s : slots) s.eval = eval.get();
  for (int k = 0; k < n; ++k) {
    if (int rc = bnb_para_copy_b(M, &slots[static_cast<size_t>(k)])) return rc;
    para_take_basis(M, slots[static_cast<size_t>(k)].b);
  }
  if (int rc = bnb_para_split_master_tree(M, slots.data(), n)) return rc;
  hand_over_tree(M);
  for (para_slot &s : slots) para_take_baselines(s, true);
  take_marks();
  if (!para_origin_fit(origin, marks[static_cast<size_t>(n)])) return ZQERR_OUT_OF_MEMORY;
  for (para_slot &s : slots) ZQsetCallback(s.b->model, slave_callback, sh.get());
  int mode = 1;
  model_get_int_param(M->model, ZQ_IPARAM_MIP_PARA_ITR_MODE, &mode);
  sh->iter_mode = mode;
  return 0;
}

// How the threads of one round began and ended against the round's start
// and end (diagnostics).
void para_run::count_round_spread(const round_team &team, int threads, double start, double end) {
  if (threads < 2) return;
  double first = end, last = start;
  for (int t = 0; t < threads; ++t) {
    // A block taken back ran on the calling thread, whose times cover it.
    if (team.taken[static_cast<size_t>(t)]) continue;
    const double b = team.began[static_cast<size_t>(t)], e = team.ended[static_cast<size_t>(t)];
    if (t == 0) counts.post_s += std::max(0.0, b - team.post_from);
    else counts.wake_s += std::max(0.0, b - start);
    counts.tail_s += std::max(0.0, end - e);
    first = std::min(first, e), last = std::max(last, e);
  }
  const double spread = std::max(0.0, last - first);
  counts.spread_s += spread;
  if (spread > 0.5 * (end - start)) ++counts.straggler_rounds;
}

// Step after sync: the round's results decide whether the search goes on.
// Returns -1 to go on, else the search's result.
int para_run::round_verdict() {
  for (int k = 0; k < n; ++k) {
    const bnbdata *b = slots[static_cast<size_t>(k)].b;
    if (b && (b->stop_reason == STOP_TIME || b->stop_reason == STOP_INTERRUPT ||
              b->stop_reason == STOP_ITERATIONS))
      M->stop_reason = b->stop_reason;
  }
  const int banner = print_banner(M, 0, 0, timlim);
  if (banner == ZQERR_ITER_LIMIT || banner == ZQERR_TIME_LIMIT || banner == ZQERR_USER_INTERRUPT)
    return banner;
  std::vector<int> results(static_cast<size_t>(n));
  bool nonzero = false;
  for (int k = 0; k < n; ++k) {
    results[static_cast<size_t>(k)] = sh->result[k].load();
    nonzero = nonzero || results[static_cast<size_t>(k)] != 0;
  }
  if (int r = para_round_results(results.data(), n)) return r;
  if (!nonzero && banner) return banner;
  // The host's callback, on the calling thread.
  if (M->model->cb_progress) {
    const int t = bnb_timelapsed(M, kPollLocation, 1, -1.0);
    if (t < 0) return M->stop_reason = STOP_INTERRUPT, ZQERR_USER_INTERRUPT;
    if (t > 0) return M->stop_reason = STOP_TIME, ZQERR_TIME_LIMIT;
  }
  double gap = 0, left = 0;
  const int a = bnb_check_approx_opt(M, &gap, &left);
  if (a == 3) return M->stop_reason = STOP_TIME, M->has_incumbent = 2, ZQERR_TIME_LIMIT;
  if (a) {
    M->stop_reason = STOP_DONE;
    if (!bnb_check_if_opt(M))
      M->bnb_status = M->bnb_status == BNB_INCUMBENT ? BNB_TOL_MET : BNB_TOL_MET_NONE;
    return 0;
  }
  return -1;
}

// The rounds, on the calling thread and its team: as many threads as a
// parallel region of n threads would have (one inside another region once
// nesting is spent), fewer only when no more threads can be made; the
// slaves are then dealt over the threads there are.
int para_run::rounds() {
  round_team team(para_team::reserve(para_team::team_size(n)));
  int rc = ZQERR_OUT_OF_MEMORY;
  try {
    rc = round_loop(team);
  } catch (const std::bad_alloc &) {
  }
  counts.taken_back = team.taken_back;
  return rc;
}

int para_run::round_loop(round_team &team) {
  std::vector<int> parent(static_cast<size_t>(n), -1);
  double between_start = busy_seconds();
  for (;;) {
    sh->clear_round();
    para_deal_shares(M, slots.data(), n, sh->share.data());
    double busy_before = 0, cpu_before = 0;
    for (double x : sh->busy) busy_before += x;
    for (double x : sh->busy_cpu) cpu_before += x;
    const double region_start = busy_seconds();
    counts.between_s += region_start - between_start;
    const int threads = team_round(team, *sh, slots, steps, heads);
    between_start = busy_seconds();
    double busy_after = 0, cpu_after = 0;
    for (double x : sh->busy) busy_after += x;
    for (double x : sh->busy_cpu) cpu_after += x;
    counts.busy_cpu_s += cpu_after - cpu_before;
    ++counts.rounds;
    counts.region_s += between_start - region_start;
    counts.team_s += std::max(threads, 1) * (between_start - region_start);
    counts.busy_s += busy_after - busy_before;
    count_round_spread(team, threads, region_start, between_start);
    double sub = 0;
    for (const para_slot &s : slots) sub += para_submip_units(s);
    counts.slave_submip_units += sub;
    counts.submip_rounds += sub > 0;
    if (int st = bnb_para_sync1(M, slots.data(), n)) return st;
    const int v = round_verdict();
    if (v >= 0) return v;
    // The slaves together spent one of the search's limits.
    if (const int spent = para_limits_spent(M)) {
      if (spent == ZQERR_ITER_LIMIT) M->stop_reason = STOP_ITERATIONS;
      return spent;
    }
    double lap = busy_seconds();
    counts.fold_s += lap - between_start;
    if (int rc = bnb_para_sync_cut1(M, slots.data(), n, marks, origin)) return rc;
    bnb_para_sync_cut2(M, slots.data(), n, marks, origin);
    counts.cuts_s += busy_seconds() - lap;
    lap = busy_seconds();
    for (int k = 0; k < n; ++k) {
      para_slot &s = slots[static_cast<size_t>(k)];
      if (s.b && (bnb_para_num_active_node(s.b) == 0 || s.b->stop_reason == STOP_DONE ||
                  sh->failed[k] || sh->closed[k])) {
        bnb_para_delete_b(&s);
        sh->failed[k] = 0, sh->closed[k] = 0;
      }
    }
    if (int rc = bnb_para_split_slave_tree(M, slots.data(), n, parent.data())) return rc;
    for (int k = 0; k < n; ++k) counts.splits += parent[static_cast<size_t>(k)] >= 0;
    for (int k = 0; k < n; ++k) {
      const int d = parent[static_cast<size_t>(k)];
      if (slots[static_cast<size_t>(k)].b && d >= 0) {
        bnb_step_assign(steps[static_cast<size_t>(k)], steps[static_cast<size_t>(d)]);
        heads[static_cast<size_t>(k)] = heads[static_cast<size_t>(d)];
        ZQsetCallback(slots[static_cast<size_t>(k)].b->model, slave_callback, sh.get());
      }
    }
    counts.split_s += busy_seconds() - lap;
    lap = busy_seconds();
    bnb_para_sync2(M, slots.data(), n);
    if (int rc = prune_slaves(team, slots, &counts.team_prunes)) return rc;
    int open = 0;
    for (para_slot &s : slots)
      if (s.b) {
        s.b->open_nodes = bnb_para_num_active_node(s.b);
        open += s.b->open_nodes;
      }
    take_marks();
    counts.push_s += busy_seconds() - lap;
    M->open_nodes = open;
    if (open == 0) {
      M->stop_reason = STOP_DONE;
      return 0;
    }
  }
}

int para_run::finish(int err) {
  {
    std::lock_guard<std::mutex> lock(g_stats_mu);
    ++g_stats.searches;
    g_stats.rounds += counts.rounds, g_stats.splits += counts.splits;
    g_stats.serial_s += counts.serial_s, g_stats.region_s += counts.region_s;
    g_stats.team_s += counts.team_s, g_stats.busy_s += counts.busy_s;
    g_stats.between_s += counts.between_s;
    g_stats.wake_s += counts.wake_s, g_stats.tail_s += counts.tail_s;
    g_stats.busy_cpu_s += counts.busy_cpu_s, g_stats.team_prunes += counts.team_prunes;
    g_stats.post_s += counts.post_s;
    g_stats.spread_s += counts.spread_s, g_stats.straggler_rounds += counts.straggler_rounds;
    g_stats.fold_s += counts.fold_s, g_stats.cuts_s += counts.cuts_s;
    g_stats.split_s += counts.split_s, g_stats.push_s += counts.push_s;
    g_stats.taken_back += counts.taken_back;
    g_stats.slave_submip_units += counts.slave_submip_units;
    g_stats.submip_rounds += counts.submip_rounds;
  }
  if (sh && owner && owner->mipsol && owner->mipsol->thread_load)
    for (int k = 0; k < n && k < owner->mipsol->mip_threads; ++k)
      owner->mipsol->thread_load[k] += sh->busy[static_cast<size_t>(k)];
  int left = 0;
  for (para_slot &s : slots) left += bnb_para_num_active_node(s.b);
  for (para_slot &s : slots) bnb_para_delete_b(&s);
  for (bnb_step_state *st : steps) bnb_step_free(st);
  restore_report_callback();
  restore_params(M->model, params);
  // Open nodes left in the slaves: the search did not exhaust its tree, so
  // the loop's exit must not close the bound (the master's own lists were
  // handed over and are empty).
  if (left > 0 && !err) {
    M->open_nodes = left;
    bnb_step_end(M, master_step, -1);
    bnb_step_free(master_step);
    return 0;
  }
  err = bnb_step_end(M, master_step, err);
  bnb_step_free(master_step);
  return err;
}

}  // namespace

int para_set_team_prune_nodes(int nodes) {
  return nodes < 0 ? g_team_prune_nodes.load() : g_team_prune_nodes.exchange(nodes);
}

para_round_counts para_round_stats() {
  std::lock_guard<std::mutex> lock(g_stats_mu);
  return g_stats;
}

int para_round_results(const int *results, int n) {
  int interrupted = 0;
  for (int k = 0; k < n; ++k) {
    if (results[k] == ZQERR_USER_INTERRUPT) {
      ++interrupted;
      continue;
    }
    if (results[k]) return results[k];
  }
  // An interrupt of some slaves stopped their solves only (another slave
  // reached the optimum, or a stop reached them late): the rounds go on.
  return interrupted > 0 && interrupted == n ? ZQERR_USER_INTERRUPT : 0;
}

void para_deal_shares(const bnbdata *M, para_slot *slots, int n, para_share *share) {
  int takers = 0;
  for (int k = 0; k < n; ++k)
    if (slots[k].b && bnb_para_num_active_node(slots[k].b) > 0) ++takers;
  takers = std::max(takers, 1);
  // What is left of limit `lim` (-1 none) after `used`, and each taker's part.
  auto left = [](double lim, double used) { return lim < 0 ? -1.0 : std::fmax(0.0, lim - used); };
  auto part = [&](double l) { return l < 0 ? -1.0 : std::fmax(1.0, std::ceil(l / takers)); };
  const double mtotal = M->iter_sim + M->iter_ipm + M->iter_nlp;
  const double lb = left(M->branch_limit, M->branches), li = left(M->itrlim, mtotal);
  const double ls = left(M->itrlim_sim, M->iter_sim), lp = left(M->itrlim_ipm, M->iter_ipm);
  const double ln = left(M->itrlim_nlp, M->iter_nlp);
  for (int k = 0; k < n; ++k) {
    share[k] = para_share{};
    bnbdata *b = slots[k].b;
    if (!b) continue;
    const double total = b->iter_sim + b->iter_ipm + b->iter_nlp;
    // A part is counted on the slave's own counters; its own limits take
    // all that is left, so that only the search's limit stops a solve.
    if (lb >= 0) {
      share[k].branches = b->branches + part(lb);
      b->branch_limit = static_cast<int>(std::fmin(b->branches + lb, 2147483647.0));
    }
    if (li >= 0) share[k].iter = total + part(li), b->itrlim = total + li;
    if (ls >= 0) share[k].iter_sim = b->iter_sim + part(ls), b->itrlim_sim = b->iter_sim + ls;
    if (lp >= 0) share[k].iter_ipm = b->iter_ipm + part(lp), b->itrlim_ipm = b->iter_ipm + lp;
    if (ln >= 0) share[k].iter_nlp = b->iter_nlp + part(ln), b->itrlim_nlp = b->iter_nlp + ln;
  }
}

int para_limits_spent(const bnbdata *M) {
  if (M->branch_limit >= 0 && M->branches >= M->branch_limit) return ZQERR_BRANCH_LIMIT;
  const double total = M->iter_sim + M->iter_ipm + M->iter_nlp;
  if ((M->itrlim >= 0 && total >= M->itrlim) ||
      (M->itrlim_sim >= 0 && M->iter_sim >= M->itrlim_sim) ||
      (M->itrlim_ipm >= 0 && M->iter_ipm >= M->itrlim_ipm) ||
      (M->itrlim_nlp >= 0 && M->iter_nlp >= M->itrlim_nlp))
    return ZQERR_ITER_LIMIT;
  return 0;
}

double para_submip_units(const para_slot &s) {
  const bnbdata *b = s.b;
  if (!b || !(b->work_w_sim > 0)) return 0.0;
  return (b->submip_work - s.base.submip_work) / (b->work_w_sim * kSimplexPerUnit);
}

int bnb_para_iter_limit(const para_slot &s) {
  const bnbdata *b = s.b;
  double lim = 0;
  model_get_dou_param(b->model, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, &lim);
  if (lim <= 0) lim = kDefaultRoundBudget;
  // The slave's nested searches are part of its round's work: their
  // children count on from copies of its counters, so their work is added
  // here from the slave's sub-MIP work.
  const double w = (b->iter_sim - s.base.iter_sim) / kSimplexPerUnit +
                   (b->iter_ipm - s.base.iter_ipm) / kOtherPerUnit +
                   (b->iter_nlp - s.base.iter_nlp) / kOtherPerUnit + para_submip_units(s);
  return w >= lim ? 1 : 0;
}

bool para_limit_funds_rounds(const bnbdata *b, int threads) {
  if (b->sub_level == 0 && !b->nested) return true;
  double unit = 0;
  model_get_dou_param(b->model, ZQ_DPARAM_MIP_PARA_RND_ITRLMT, &unit);
  if (unit <= 0) unit = kDefaultRoundBudget;
  const double need = threads * unit * kSimplexPerUnit;
  const double total = b->iter_sim + b->iter_ipm + b->iter_nlp;
  auto short_of = [&](double lim, double used) { return lim >= 0 && lim - used < need; };
  return !short_of(b->itrlim, total) && !short_of(b->itrlim_sim, b->iter_sim);
}

bool bnb_para_wanted(const bnbdata *b) {
  int threads = 1, sub = 0;
  model_get_int_param(b->model, ZQ_IPARAM_MIP_NUM_THREADS, &threads);
  model_get_int_param(b->model, ZQ_IPARAM_MIP_PARA_SUB, &sub);
  const bool top = b->sub_level == 0 && !b->nested;
  // Nonlinear models take part too: their slaves reach the evaluators
  // through the search's one lock.
  return threads >= 2 && b->ntrees == 0 && !run_in_concurrent(b->model) && (sub != 0 || top) &&
         para_limit_funds_rounds(b, threads);
}

int bnb_loop_para(bnbdata *b, int reopt, int unused, double timlim) {
  if (!b || b->ntrees <= 0 || !b->tree_heaps) return bnb_loop_para_mt(b, reopt, unused, timlim);
  if (b->model && b->model->cb_log) bnb_cb_log(b, "\nIndependent tree is being used...\n");
  ::heap &first = b->tree_heaps[0];
  for (int t = 1; t < b->ntrees; ++t) {
    ::heap &h = b->tree_heaps[t];
    if (h.capacity <= 0) continue;
    // Each node leaves its own tree's heap before it joins tree 0's, so no
    // node is held by two heaps.
    int node = -1;
    while (!heap_isEmpty(&h) && heap_extractBest(&h, &node, &b->pool) == 0)
      if (heap_insert(&first, node, &b->pool)) return ZQERR_OUT_OF_MEMORY;
  }
  // The search runs on tree 0's heap as the record's own; afterwards that
  // heap (which may have grown) goes back to tree 0 and the record's own
  // heap is put back, so each storage keeps one owner.
  const ::heap own = b->heap;
  const int ntrees = b->ntrees;
  b->heap = first;
  b->ntrees = 0;
  const int rc = bnb_loop_para_mt(b, reopt, unused, timlim);
  b->tree_heaps[0] = b->heap;
  b->heap = own;
  b->ntrees = ntrees;
  return rc;
}

int bnb_loop_para_mt(bnbdata *b, int reopt, int unused, double timlim) {
  (void)unused;
  if (!b || !b->model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (b->ntrees > 0) return ZQERR_NOT_SUPPORTED;
  para_run run(b, reopt, timlim);
  run.master_step = bnb_step_begin(b, timlim);
  if (!run.master_step) return ZQERR_OUT_OF_MEMORY;
  // The node step's own head runs the between-node heuristics; the top
  // re-optimisation is allowed as the driver asked.
  bnb_step_set_mode(run.master_step, reopt, 1);
  // The search's own dive at nodes, in the master and (by the clones) every slave.
  bnb_step_set_dive(run.master_step, para_node_dive);
  para_head_init(b, run.master_head);
  if (int rc = bnb_print_iplog(b)) return run.finish(rc);
  model_get_int_param(b->model, ZQ_IPARAM_MIP_NUM_THREADS, &run.n);
  if (int rc = hold_params(b->model, run.params)) return run.finish(rc);
  run.hold_report_callback();
  run.owner = b->model->prof_owner ? b->model->prof_owner : b->model;
  if (int rc = thread_times_fit(run.owner, run.n)) return run.finish(rc);
  bool go = false;
  const double serial_start = busy_seconds();
  const int serial_rc = run.serial_phase(&go);
  run.counts.serial_s = busy_seconds() - serial_start;
  if (serial_rc) return run.finish(serial_rc);
  if (!go) {
    bnb_prune_treebds(b);
    return run.finish(0);
  }
  if (int rc = run.switch_to_rounds()) return run.finish(rc);
  return run.finish(run.rounds());
}
