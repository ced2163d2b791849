// The worker threads of the parallel search's rounds.
//
// The rounds run on threads of their own rather than in an OpenMP region.
// A region has to end before its search returns, and its end and the run
// time's pool after it both wait by spinning: every thread that reaches
// the closing barrier spins until the last one has been scheduled, and the
// pool's threads then spin a few hundred thousand pause loops more for a
// next region before they sleep. On a loaded machine each search's end
// thus burned n - 1 cores for 20 to 40 ms (lseu at 8 threads: 0.33 of its
// 0.72 processor seconds, the serial solve taking 0.42), and a solve runs
// one search per reduced-model heuristic besides its own. Here a worker
// sleeps on a word of its own from one job to the next, across the rounds
// and across the searches of the thread that owns it, and nothing waits by
// spinning.
//
// A call a worker has not begun can be taken back by the calling thread
// (withdraw): a round whose end has come before a woken worker was
// scheduled then need not wait for that worker to be scheduled at all.
// Each call is claimed once, by its worker or by the withdrawal, through
// one compare-and-swap on the worker's claim word; a worker that wakes to a
// withdrawn call goes back to sleep.
//
// A worker sees the same run-time settings as a thread of a region did:
// regions a slave's solvers open stay one thread (their thread counts are
// held at 1 by the search; a region without a count takes 1 here).
#include "mip/para/para_team.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace para_team {

namespace {

thread_local int tl_number = 0;

// The states of a worker's claim word for the last call posted to it.
constexpr int kPosted = 0, kTaken = 1, kWithdrawn = 2;

struct worker_slot {
  std::atomic<unsigned> post{0};     // calls posted so far; a change wakes the worker
  std::atomic<int> claim{kTaken};    // who owns the last posted call
};

struct team {
  std::vector<std::thread> workers;                   // worker t at t - 1
  std::vector<std::unique_ptr<worker_slot>> slot;     // worker t's words at t - 1
  std::atomic<int> pending{0};  // calls of the last start() taken by workers and not yet returned, or not yet claimed
  job_fn job = nullptr;
  void *ctx = nullptr;
  std::atomic<bool> quit{false};  // set before the last wake-up: the team ends

  ~team() {
    quit.store(true, std::memory_order_release);
    for (auto &w : slot) {
      w->post.fetch_add(1, std::memory_order_release);
      w->post.notify_one();
    }
    for (std::thread &w : workers) w.join();
  }
  // One more worker; false when the thread cannot be made.
  bool grow() {
    try {
      slot.push_back(std::make_unique<worker_slot>());
      const int t = static_cast<int>(slot.size());
      workers.emplace_back(worker_main, this, slot.back().get(), t);
      return true;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (slot.size() > workers.size()) slot.pop_back();
    return false;
  }
  static void worker_main(team *tm, worker_slot *w, int t) {
    tl_number = t;
    omp_set_num_threads(1);
    unsigned seen = 0;
    for (;;) {
      w->post.wait(seen, std::memory_order_acquire);
      seen = w->post.load(std::memory_order_acquire);
      if (tm->quit.load(std::memory_order_acquire)) return;
      int posted = kPosted;
      if (!w->claim.compare_exchange_strong(posted, kTaken, std::memory_order_acq_rel)) continue;
      tm->job(tm->ctx, t);
      if (tm->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) tm->pending.notify_one();
    }
  }
};

team &own_team() {
  thread_local team tm;
  return tm;
}

}  // namespace

int team_size(int n) {
  if (n <= 1) return 1;
  return omp_get_active_level() >= omp_get_max_active_levels() ? 1 : n;
}

int reserve(int threads) {
  team &tm = own_team();
  while (static_cast<int>(tm.workers.size()) < threads - 1)
    if (!tm.grow()) break;
  return std::min(threads, static_cast<int>(tm.workers.size()) + 1);
}

void start(int threads, job_fn job, void *ctx) {
  team &tm = own_team();
  tm.job = job, tm.ctx = ctx;
  tm.pending.store(threads - 1, std::memory_order_relaxed);
  for (int t = 1; t < threads; ++t) {
    worker_slot &w = *tm.slot[static_cast<size_t>(t - 1)];
    w.claim.store(kPosted, std::memory_order_release);
    w.post.fetch_add(1, std::memory_order_release);
    w.post.notify_one();
  }
}

bool withdraw(int t) {
  team &tm = own_team();
  int posted = kPosted;
  if (!tm.slot[static_cast<size_t>(t - 1)]->claim.compare_exchange_strong(
          posted, kWithdrawn, std::memory_order_acq_rel))
    return false;
  tm.pending.fetch_sub(1, std::memory_order_acq_rel);
  return true;
}

void wait() {
  team &tm = own_team();
  for (int p; (p = tm.pending.load(std::memory_order_acquire)) != 0;)
    tm.pending.wait(p, std::memory_order_acquire);
}

int thread_number() { return tl_number; }

}  // namespace para_team
