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
// sleeps on a semaphore of its own from one job to the next, across the
// rounds and across the searches of the thread that owns it, and nothing
// waits by spinning.
//
// A worker sees the same run-time settings as a thread of a region did:
// regions a slave's solvers open stay one thread (their thread counts are
// held at 1 by the search; a region without a count takes 1 here).
#include "mip/para/para_team.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <semaphore>
#include <system_error>
#include <thread>
#include <vector>

namespace para_team {

namespace {

thread_local int tl_number = 0;

struct team {
  std::vector<std::thread> workers;                      // worker t at t - 1
  std::vector<std::unique_ptr<std::binary_semaphore>> go;  // worker t's wake-up at t - 1
  std::binary_semaphore done{0};  // the last worker of a start() returned from its job
  std::atomic<int> pending{0};    // workers of the last start() still in their jobs
  job_fn job = nullptr;
  void *ctx = nullptr;
  bool quit = false;  // written before the last wake-up: the team ends

  ~team() {
    quit = true;
    for (auto &g : go) g->release();
    for (std::thread &w : workers) w.join();
  }
  // One more worker; false when the thread cannot be made.
  bool grow() {
    try {
      go.push_back(std::make_unique<std::binary_semaphore>(0));
      const int t = static_cast<int>(go.size());
      workers.emplace_back(worker_main, this, go.back().get(), t);
      return true;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    if (go.size() > workers.size()) go.pop_back();
    return false;
  }
  static void worker_main(team *tm, std::binary_semaphore *wake, int t) {
    tl_number = t;
    omp_set_num_threads(1);
    for (;;) {
      wake->acquire();
      if (tm->quit) return;
      tm->job(tm->ctx, t);
      if (tm->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) tm->done.release();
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
  for (int t = 1; t < threads; ++t) tm.go[static_cast<size_t>(t - 1)]->release();
}

void wait() { own_team().done.acquire(); }

int thread_number() { return tl_number; }

}  // namespace para_team
