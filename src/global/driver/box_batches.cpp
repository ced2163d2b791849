// The box search of a run: each iteration takes a batch of up to one box
// per worker from the main pool, lets the workers bound, split or retire
// their boxes in one parallel region, and merges their results on the
// calling thread: new incumbents (a later slot wins a tie), the workers'
// pools and their work counters. The loop stops when the pool is empty or a
// limit, an interrupt, an error, the objective threshold or the solution
// limit stops it. Each worker uses only its own model copies, box, pool and
// solution block; the solution list is shared under a critical section, and
// the result codes that the first thread polls while the others work are
// atomic.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "global/cuts/inst_cutlist.h"
#include "global/driver/driver.h"
#include "global/process/box_process.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kSplitMargin = 1e-2;  // split points keep this share of the range from its ends
constexpr int kPendingBox = -1;        // result code of a box still being processed

// A further worker: a copy of the operational model and its own atomic model.
int make_slot(GopRun &r, WorkerSlot &s, int t) {
  const int n = r.O->instr->vars.count;
  if (int rc = run_child(r, &s.om, r.O, 0)) return rc;
  if (int rc = run_child(r, &s.am, s.om, 1)) return rc;
  s.om->nvars = std::max(s.om->nvars, 0);
  s.work = run_new_box(1, n), s.pool = run_new_box(2, n);
  s.g = static_cast<ZQgopsol *>(std::calloc(1, sizeof(ZQgopsol)));
  if (!s.work || !s.pool || !s.g) return ZQERR_OUT_OF_MEMORY;
  s.g->gop_x = static_cast<double *>(std::calloc(std::max(n, 1), sizeof(double)));
  if (!s.g->gop_x) return ZQERR_OUT_OF_MEMORY;
  s.g->first_time = kInf;
  if (r.trace) {
    char name[96];
    std::snprintf(name, sizeof name, "%s_%d", r.trace_name.c_str(), t);
    s.trace = run_open_file(name);
    if (s.trace) std::fprintf(s.trace, "Line %5d: thread no = %d\n", __LINE__, t);
  }
  return 0;
}

// The slot's record relays to the host's progress callback of the
// operational model as it was before any slot's relay was installed.
void install_callback(GopRun &r, WorkerSlot &s, void *host, void *host_data) {
  s.cb.status = &r.shared_stop;
  s.cb.host = reinterpret_cast<int (*)(ZQmodel *, int, void *)>(host);
  s.cb.host_data = host_data;
  ZQsetCallback(s.om, &GOP_thread_cbfun, &s.cb);
  ZQsetCallback(s.am, &GOP_thread_cbfun, &s.cb);
}

int setup_slots(GopRun &r) {
  run_trace(r, __LINE__, "Setup OPEN_MP model");
  r.slots.resize(static_cast<size_t>(std::max(r.nthreads, 1)));
  WorkerSlot &s0 = r.slots[0];
  s0.om = r.O, s0.am = r.A, s0.work = r.work, s0.pool = r.pool, s0.g = r.I->gopsol, s0.trace = r.trace;
  if (r.nthreads >= 2) {
    ZQsetModelIntParameter(r.A, ZQ_IPARAM_NLP_CONVEXRELAX, 0);
    for (int t = 1; t < r.nthreads; ++t)
      if (int rc = make_slot(r, r.slots[t], t)) return rc;
    void *host = r.O->cb_progress, *host_data = r.O->cb_progress_data;
    for (WorkerSlot &s : r.slots) install_callback(r, s, host, host_data);
  }
  run_say(r, "\nStarting Main Loop...\n");
  return 0;
}

// Counters and incumbent of the run handed to a further slot before its box.
void prime_slot(GopRun &r, WorkerSlot &s) {
  ZQgopsol *g = s.g, *G = r.I->gopsol;
  g->lp_count = g->nlp_count = g->mip_count = 0;
  g->sim_iter = g->bar_iter = g->nlp_iter = g->mip_branch = 0;
  g->nfact_ok = g->nfact_stb = g->nfact = 0;
  g->nsols = 0, g->new_sol = 0;
  g->gop_obj = G->gop_obj, g->gop_bestbound = G->gop_bestbound, g->GOPstatus = G->GOPstatus;
  if (G->gop_x) std::memcpy(g->gop_x, G->gop_x, sizeof(double) * s.work->nvars);
}

int pop_next(GopRun &r, Box *to) {
  switch (r.I->GOPPam_->gop_bbsrchmd) {
    case 1: return pop_inferior_box(r.pool, to);
    case 2: return pop_superior_box(r.pool, to);
    default: return pop_box(r.pool, to);
  }
}

// Splits, keeps or records the processed box of slot s.
int dispose(GopRun &r, WorkerSlot &s, const BoxProcessCall &c, const BranchDecision &d,
            int *sol_flag) {
  if (c.outcome == 2) {
    const int j = d.var;
    const double w = s.work->box_ub[j] - s.work->box_lb[j];
    const double e = std::isfinite(w) ? kSplitMargin * w : r.I->GOPPam_->gop_boxtol;
    return decomp_box(s.pool, s.work, j, d.split_type, r.I->GOPPam_->gop_decompptmd, s.om,
                      d.split_value, e, 0, e, d.ref_value, s.am, 0, nullptr, r.init,
                      r.nlflag.data());
  }
  if (c.outcome == 1) {
    int rc = 0;
#pragma omp critical(sol_list)
    {
      rc = put_box(r.sol_list, s.work, 0);
      *sol_flag = 1;
    }
    return rc;
  }
  if (c.outcome == 0) return put_box(s.pool, s.work, 0);
  return 0;
}

// The shared cut list: the atomic model of slot 0 holds it.
InstCutlist *shared_cuts(GopRun &r) { return inst_cutlist_peek(r.A); }

// A split box's cuts found by a further worker join the shared list.
int store_cuts(GopRun &r, WorkerSlot &s, int start) {
  InstCutlist *shared = shared_cuts(r);
  InstCutlist *mine = inst_cutlist_peek(s.am);
  if (!shared || !mine || mine == shared) return 0;
  BoxCutIndex index;
  int rc = 0;
#pragma omp critical(cutlist)
  rc = StoreInstCutlist(shared, start, mine, &index);
  box_cut_index_free(index);
  return rc;
}

struct Batch {
  int size = 0;
  std::vector<std::atomic<int>> result;  // per box; -1 while it is processed
  std::vector<int> left, iter;
  std::vector<double> dropped;           // per box: the bound of a narrow box given up
  std::atomic<int> poll{0};              // what the first thread's poll saw
  int sol_flag = 0;
  int cut_start = 0;                     // entries of the shared cut list when the batch began
  explicit Batch(int n) : size(n), result(n), left(n), iter(n), dropped(n, kInf) {
    for (auto &x : result) x.store(kPendingBox);
  }
};

void process_one(GopRun &r, Batch &b, int t, double budget) {
  WorkerSlot &s = r.slots[t];
  const lt_time tic = lt_get_cputime();
  b.result[t].store(kPendingBox);
  BranchDecision d;
  BoxProcessCall c;
  c.om = s.om, c.am = s.am, c.box = s.work, c.refbox = r.init, c.g = s.g;
  c.niter = b.iter[t], c.time_limit = r.time_limit, c.start = r.t0, c.decision = &d;
  // The run's type copies: the boxes' models change their own letters as
  // integer variables are fixed and freed again, so they are never read back.
  const size_t n_om = std::max<size_t>(s.om->instr->vars.count, s.work->nvars);
  const size_t n_am = std::max<size_t>(s.am->instr->vars.count, s.work->nvars);
  if (r.types_o.size() >= n_om) c.om_types = r.types_o.data();
  if (r.types_a.size() >= n_am) c.am_types = r.types_a.data();
  c.mip_sol_flag = r.integer ? 1 : 0, c.cm_mip_init = r.cm_mip ? 1 : 0;
  c.flg_entry_model = r.entry ? 1 : 0, c.thread = t;
  c.trace = s.trace;  // the worker's own trace file (null unless its print bits ask for it)
  (void)budget;
  int rc = gop_bnb_box_process(c);
  // A box retired unsplit (dropped, or kept for the incumbent it holds)
  // leaves its bound for the search's floor.
  if (!rc && (c.outcome == -1 || c.outcome == 1)) b.dropped[t] = c.dropped_bound;
  if (!rc) rc = dispose(r, s, c, d, &b.sol_flag);
  if (!rc && c.outcome == 2 && t >= 1) rc = store_cuts(r, s, b.cut_start);
  if (!rc && r.mode == kModeUnbounded1) {
    r.nonc_sol = false;
    if (c.outcome == -1) s.g->GOPstatus = kStBounded;
    if (c.outcome == -2) s.g->GOPstatus = ZQ_STATUS_UNBOUNDED;
  }
  const int th = omp_get_thread_num();
  if (ZQgopsol *G = r.I->gopsol; G->thread_load && th < G->gop_threads) {
    const double spent = get_time_used(tic);
#pragma omp atomic
    G->thread_load[th] += spent;
  }
  b.result[t].store(rc);
}

// The first thread, its own box done, polls time and interrupts until the
// other boxes of the batch are done. It polls on the input model, which no
// worker touches: with the dynamic schedule another thread may be working
// on slot 0's models meanwhile.
void poll_others(GopRun &r, Batch &b) {
  for (;;) {
    bool pending = false;
    for (int k = 0; k < b.size; ++k) pending = pending || b.result[k].load() == kPendingBox;
    if (!pending) return;
    if (const int c = gop_plain_callback_check(r.I, r.t0, r.time_limit)) {
      int zero = 0;
      b.poll.compare_exchange_strong(zero, c);
      __atomic_store_n(&r.shared_stop, ZQERR_USER_INTERRUPT, __ATOMIC_SEQ_CST);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void run_batch(GopRun &r, Batch &b, double budget) {
  if (b.size == 1) {
    process_one(r, b, 0, budget);
    return;
  }
#pragma omp parallel for schedule(dynamic, 1) num_threads(b.size)
  for (int t = 0; t < b.size; ++t) {
    process_one(r, b, t, budget);
    if (omp_get_thread_num() == 0 && omp_get_num_threads() >= 2) poll_others(r, b);
  }
  // A stop the poll raised is the batch's answer: the workers it stopped
  // read it as an interrupt through their shared flag, and with the dynamic
  // schedule slot 0 may be one of them, so their interrupt codes give way
  // to what the poll saw (a time limit stays a time limit).
  if (const int c = b.poll.load()) {
    for (int t = 0; t < b.size; ++t) {
      const int rc = b.result[t].load();
      if (rc == ZQERR_USER_INTERRUPT || (t == 0 && rc == 0)) b.result[t].store(c);
    }
  }
}

void call_gop_callback(GopRun &r, const double *x, double obj) {
  if (!r.I->cb_gop) return;
  const auto cb = reinterpret_cast<ZQ_MIP_CALLBACK_FUNC>(r.I->cb_gop);
  cb(r.I, r.I->cb_gop_data, obj, const_cast<double *>(x));
}

// Incumbents, pools and counters of the batch, in slot order.
void merge(GopRun &r, Batch &b) {
  ZQgopsol *G = r.I->gopsol;
  const int n = r.work->nvars;
  bool got = false;
  if (G->new_sol) {
    G->new_sol = 0;
    r.inc = r.gceil = r.sign * G->gop_obj;
    call_gop_callback(r, G->gop_x, G->gop_obj);
    got = true;
  }
  for (int t = 1; t < b.size; ++t) {
    WorkerSlot &s = r.slots[t];
    ZQgopsol *g = s.g;
    if (g->new_sol && r.sign * g->gop_obj <= r.inc) {
      r.inc = r.gceil = r.sign * g->gop_obj;
      G->gop_obj = g->gop_obj, G->GOPstatus = g->GOPstatus, G->best_iter = g->best_iter;
      G->best_time = g->best_time;
      std::memcpy(G->gop_x, g->gop_x, sizeof(double) * n);
      call_gop_callback(r, G->gop_x, G->gop_obj);
      got = true;
    }
    if (r.mode == kModeUnbounded1 && (g->GOPstatus == kStBounded || g->GOPstatus == ZQ_STATUS_UNBOUNDED))
      G->GOPstatus = g->GOPstatus;
    g->new_sol = 0;
    gopsol_stats_accum(G, g->nfact_ok, g->nfact_stb, g->nfact, g->nsols, g->mip_count,
                       g->nlp_count, g->lp_count, g->sim_iter, g->bar_iter, g->nlp_iter,
                       g->mip_branch);
    merge_box_pool(r.pool, s.pool);
  }
  if (InstCutlist *shared = shared_cuts(r))
    for (int t = 1; t < b.size; ++t)
      if (inst_cutlist_peek(r.slots[t].am) != shared) CopyInstCutlist(shared, r.slots[t].am);
  if (got) {
    if (G->GOPstatus == ZQ_STATUS_OPTIMAL || G->GOPstatus == 2) G->GOPstatus = ZQ_STATUS_LOCAL_OPTIMAL;
    r.om_feas = true;
    r.new_inc = true;
    r.last_sol_iter = r.iter;
    if (G->first_time < 0 || G->first_time >= kInf) G->first_time = G->best_time;
  }
  r.lp_count = G->lp_count, r.nlp_count = G->nlp_count, r.mip_count = G->mip_count;
  r.sim = G->sim_iter, r.ipm = G->bar_iter, r.nlpit = G->nlp_iter, r.branches = G->mip_branch;
  r.lu_ok = G->nfact_ok, r.lu_stb = G->nfact_stb, r.lu_tot = G->nfact;
}

// The tests before a batch; 0 to go on.
int limits_before(GopRun &r) {
  const GOPPam &p = *r.I->GOPPam_;
  if (int rc = gop_plain_callback_check(r.I, r.t0, r.time_limit)) return rc;
  if (r.time_limit >= 0 && get_time_used(r.t0) >= r.time_limit) return r.time_hit = true, ZQERR_TIME_LIMIT;
  const double itlim = run_get_dou(r.I, ZQ_DPARAM_LP_ITRLMT);
  if (itlim != -1 && r.sim + r.ipm + r.nlpit > itlim) return r.iter_hit = true, ZQERR_ITER_LIMIT;
  if (p.gop_branch_limit != -1 && r.iter >= std::trunc(p.gop_branch_limit))
    return r.branch_hit = true, ZQERR_GOP_BRANCH_LIMIT;
  return 0;
}

// Every 10000 iterations the trace file is closed and a fresh one opened.
void rotate_trace(GopRun &r) {
  constexpr int kTraceEvery = 10000;
  const int it = static_cast<int>(r.iter);
  if (!r.trace || it < 2 || it % kTraceEvery != 0) return;
  std::fclose(r.trace);
  char name[64];
  const char *form = r.mode == kModeOptimise ? "gopopt-%d.log"
                     : r.mode == kModeUnbounded1 ? "gopunb-%d.log" : "gopeqn-%d.log";
  std::snprintf(name, sizeof name, form, it);
  r.trace = run_open_file(name);
  r.slots[0].trace = r.trace;
}

// One iteration; *end when the loop is over (with the returned error).
int iteration(GopRun &r, bool *end) {
  ZQgopsol *G = r.I->gopsol;
  const GOPPam &p = *r.I->GOPPam_;
  rotate_trace(r);
  run_trace(r, __LINE__, "================================================ Begin of while loop");
  r.floor = r.om_feas ? r.inc : kInf;
  update_glob_floorval(r.pool, &r.floor);
  r.floor = std::min(r.floor, r.dropped_floor);
  G->gop_bestbound = r.sign * r.floor;
  if (r.mode == kModeEquations && r.om_feas && r.gceil < p.gop_relopttol) {
    r.gap = std::min(r.gceil, r.gap);
    r.pool->last_box = -1;
  }
  if (r.pool->last_box < 0) return *end = true, 0;
  if (int rc = limits_before(r)) return *end = true, rc;
  const double itlim = run_get_dou(r.I, ZQ_DPARAM_LP_ITRLMT);
  const double budget = itlim != -1 ? std::max(0.0, itlim - (r.sim + r.ipm + r.nlpit)) : -1;
  // A batch never takes more boxes than the branch limit leaves.
  int size = std::min(r.pool->last_box + 1, std::max(r.nthreads, 1));
  if (p.gop_branch_limit != -1)
    size = std::max(1, std::min<int>(size, static_cast<int>(std::trunc(p.gop_branch_limit) - r.iter)));
  Batch b(size);
  run_trace(r, __LINE__, "Fetching %d new box", b.size);
  for (int t = 0; t < b.size; ++t) {
    WorkerSlot &s = r.slots[t];
    if (t >= 1) prime_slot(r, s);
    if (int rc = pop_next(r, s.work)) return *end = true, rc;
    r.iter += 1;
    b.left[t] = r.pool->last_box + 1, b.iter[t] = static_cast<int>(r.iter);
  }
  if (b.size == 1 && r.entry)
    run_box_log(r, ("\nIteration " + std::to_string(static_cast<int>(r.iter)) + ", Remaining boxes = " +
                    std::to_string(b.left[0]) + ":\n").c_str(),
                r.work, 0);
  r.new_inc = false;
  const InstCutlist *cuts = shared_cuts(r);
  b.cut_start = cuts ? cuts->count : 0;
  run_batch(r, b, budget);
  // Narrow boxes given up unsearched keep their bounds in the search's floor
  // (a plain optimisation or bounding run; the equation and unboundedness
  // runs read their floors otherwise).
  if (r.mode == kModeOptimise || r.mode == kModeReducedBound)
    for (int t = 0; t < b.size; ++t) r.dropped_floor = std::min(r.dropped_floor, b.dropped[t]);
  for (int t = 0; t < b.size; ++t)
    if (const int rc = b.result[t].load()) {
      merge(r, b);
      return *end = true, rc;
    }
  merge(r, b);
  if (b.sol_flag) r.n_inc_sol = r.sol_list->last_box + 1;
  consol_log(r.I, r.pool->last_box + 1, static_cast<int>(r.iter), r.print, b.sol_flag,
             r.new_inc ? 1 : 0, r.sim + r.ipm + r.nlpit, get_time_used(r.t0), r.gceil, r.floor, 0,
             b.size, r.sign);
  double used = 0;
  int th = 0, ih = 0, bh = 0;
  const int rc = update_gop_stat(r.I, r.pool, r.t0, r.t0, &used, &ih, r.inc, r.gap, r.iter, r.floor,
                                 r.lp_count, r.nlp_count, r.mip_count, r.sim, &th, &bh, r.sign, r.ipm,
                                 r.nlpit, r.branches, r.lu_ok, r.lu_stb, r.lu_tot, r.new_inc ? 1 : 0,
                                 r.time_limit, p.gop_branch_limit,
                                 r.om_feas ? r.last_sol_iter : -1, p.gop_lsolbranlim);
  r.time_hit = r.time_hit || th, r.iter_hit = r.iter_hit || ih, r.branch_hit = r.branch_hit || bh;
  if (rc) return *end = true, rc;
  run_trace(r, __LINE__, "End of while loop");
  if (r.new_inc) {
    const double t = p.gop_obj_threshold;
    if (r.sign == 1 ? G->gop_obj < t : G->gop_obj > t) return r.fin = false, *end = true, 0;
  }
  if (gop_check_sol_lim(r.I)) return *end = true, ZQERR_SOL_LIMIT;
  return 0;
}

}  // namespace

int gop_box_search(GopRun &r) {
  if (int rc = setup_slots(r)) return rc;
  run_store_stats(r);
  bool end = false;
  while (!end) {
    const int rc = iteration(r, &end);
    if (end) {
      if (rc || (r.pool->last_box >= 0)) r.fin = rc == 0 ? r.fin : false;
      return rc;
    }
  }
  return 0;
}
