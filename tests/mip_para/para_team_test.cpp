// The worker team of the parallel search's rounds: each start runs one job
// per worker, numbered 1 to threads-1 on threads other than the caller's;
// the same threads serve every later start of the calling thread (a
// search's rounds, and the next search), growing only when more are asked
// for; every host thread has a team of its own; a call taken back before
// its worker began it is never run, by that start or any later one; and a
// search inside a region whose nesting is spent gets one thread, as a
// region would.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "mip/para/para_team.h"

namespace {

struct record {
  std::vector<std::thread::id> id;  // per team thread number: the thread that ran it
  std::vector<int> runs;            // per team thread number: the jobs it ran
  std::vector<int> numbered;        // per team thread number: what thread_number() said
  std::vector<int> lived;           // per team thread number: jobs its thread has run so far
};

thread_local int jobs_here = 0;

void note(void *ctx, int t) {
  auto *r = static_cast<record *>(ctx);
  r->id[static_cast<size_t>(t)] = std::this_thread::get_id();
  ++r->runs[static_cast<size_t>(t)];
  r->numbered[static_cast<size_t>(t)] = para_team::thread_number();
  r->lived[static_cast<size_t>(t)] = ++jobs_here;
}

std::vector<int> numbers(int threads) {
  std::vector<int> v{-1};
  for (int t = 1; t < threads; ++t) v.push_back(t);
  return v;
}

// One start of `threads` on the calling thread; the record of what ran.
record run(int threads) {
  record r;
  r.id.assign(static_cast<size_t>(threads), std::thread::id());
  r.runs.assign(static_cast<size_t>(threads), 0);
  r.numbered.assign(static_cast<size_t>(threads), -1);
  r.lived.assign(static_cast<size_t>(threads), 0);
  EXPECT_EQ(para_team::reserve(threads), threads);
  para_team::start(threads, note, &r);
  para_team::wait();
  return r;
}

TEST(ParaTeam, EachWorkerRunsOneJobOnAThreadOfItsOwnKeptForLaterStarts) {
  EXPECT_EQ(para_team::thread_number(), 0);
  const record a = run(4);
  EXPECT_EQ(a.runs, (std::vector<int>{0, 1, 1, 1}));
  EXPECT_EQ(a.numbered, numbers(4));
  std::vector<std::thread::id> ids(a.id.begin() + 1, a.id.end());
  ids.push_back(std::this_thread::get_id());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());  // four different threads
  // Fewer threads: the same workers. More: the same ones and new ones.
  const record b = run(3);
  EXPECT_EQ(b.id[1], a.id[1]);
  EXPECT_EQ(b.id[2], a.id[2]);
  for (int t = 1; t < 3; ++t) EXPECT_EQ(b.lived[static_cast<size_t>(t)], a.lived[static_cast<size_t>(t)] + 1) << t;
  const record c = run(6);
  for (int t = 1; t < 4; ++t) EXPECT_EQ(c.id[static_cast<size_t>(t)], a.id[static_cast<size_t>(t)]) << t;
  for (int t = 1; t < 4; ++t)
    EXPECT_EQ(c.lived[static_cast<size_t>(t)], a.lived[static_cast<size_t>(t)] + (t < 3 ? 2 : 1)) << t;
  EXPECT_EQ(c.runs, (std::vector<int>{0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(c.numbered, numbers(6));
  EXPECT_EQ(para_team::thread_number(), 0);
}

void count_run(void *ctx, int t) {
  static_cast<std::atomic<int> *>(ctx)[t].fetch_add(1, std::memory_order_relaxed);
}

TEST(ParaTeam, AWithdrawnCallIsNeverRunAndEveryOtherRunsOnce) {
  constexpr int threads = 4, starts = 2000;
  ASSERT_EQ(para_team::reserve(threads), threads);
  std::atomic<int> ran[threads] = {};
  int withdrawn[threads] = {}, taken_late[threads] = {};
  for (int k = 0; k < starts; ++k) {
    para_team::start(threads, count_run, ran);
    // Worker 1 at once (it has seldom begun), the others after a while.
    if (para_team::withdraw(1)) ++withdrawn[1];
    std::this_thread::sleep_for(std::chrono::microseconds(k % 7));
    for (int t = 2; t < threads; ++t) withdrawn[t] += para_team::withdraw(t) ? 1 : 0;
    para_team::wait();
    // Once begun (or withdrawn) a call cannot be taken back.
    for (int t = 1; t < threads; ++t) taken_late[t] += para_team::withdraw(t) ? 1 : 0;
  }
  // A last plain start: a worker that wakes late to a withdrawn call must
  // not run it now in place of, or besides, this one.
  para_team::start(threads, count_run, ran);
  para_team::wait();
  for (int t = 1; t < threads; ++t) {
    EXPECT_EQ(ran[t].load() + withdrawn[t], starts + 1) << t;
    EXPECT_EQ(taken_late[t], 0) << t;
  }
  EXPECT_EQ(ran[0].load(), 0);
  EXPECT_GT(withdrawn[1], 0);  // the calling thread is nearly always first
}

TEST(ParaTeam, EveryHostThreadHasATeamOfItsOwn) {
  record got[2];
  std::thread host[2];
  // Neither host ends (and takes its team's threads with it) before both
  // have run: thread ids of threads that lived apart may repeat.
  std::atomic<int> done{0};
  for (int h = 0; h < 2; ++h)
    host[h] = std::thread([&got, &done, h] {
      for (int k = 0; k < 50; ++k) got[h] = run(3);  // both hosts start side by side
      done.fetch_add(1);
      while (done.load() < 2) std::this_thread::yield();
    });
  for (std::thread &t : host) t.join();
  for (int h = 0; h < 2; ++h) {
    EXPECT_EQ(got[h].runs, (std::vector<int>{0, 1, 1})) << h;
    EXPECT_EQ(got[h].numbered, numbers(3)) << h;
  }
  for (int t = 1; t < 3; ++t) {
    EXPECT_NE(got[0].id[static_cast<size_t>(t)], got[1].id[static_cast<size_t>(t)]) << t;
  }
}

TEST(ParaTeam, ASearchGetsTheThreadsARegionWould) {
  EXPECT_EQ(para_team::team_size(1), 1);
  EXPECT_EQ(para_team::team_size(5), 5);
  const int levels = omp_get_max_active_levels();
  omp_set_max_active_levels(1);
  std::atomic<int> inside[2] = {0, 0};  // atomic: the region's own join is hidden from race checkers
#pragma omp parallel num_threads(2)
  inside[omp_get_thread_num()].store(para_team::team_size(4));
  omp_set_max_active_levels(0);
  const int none = para_team::team_size(4);
  omp_set_max_active_levels(levels);
  EXPECT_EQ(inside[0].load(), 1);
  EXPECT_EQ(inside[1].load(), 1);
  EXPECT_EQ(none, 1);
}

}  // namespace
