// The worker threads of the parallel search's rounds (para_team.cpp).
//
// Every thread that runs a parallel search keeps its own team of workers,
// made on first use, grown when a search wants more of them and kept
// asleep between rounds and between searches; the team ends with the
// thread that owns it. A round hands each worker thread t (1 to threads-1)
// one call of a job and runs its own part on the calling thread (team
// thread 0) meanwhile.
#pragma once

namespace para_team {

using job_fn = void (*)(void *ctx, int t);

// The threads a search of n slaves gets: n, or 1 where no further team
// may start (inside a parallel region once nesting is spent, or with the
// active levels set to 0), as a parallel region of n threads would get.
int team_size(int n);

// Makes the calling thread's team hold workers for `threads` threads in
// all (itself included) where it does not yet; the threads the team then
// offers, at most `threads` (fewer only when no further thread can be
// made).
int reserve(int threads);
// Starts job(ctx, t) on workers 1 to threads-1 (2 <= threads <= what
// reserve offered); wait() returns once every one of these calls has,
// withdrawn calls apart.
void start(int threads, job_fn job, void *ctx);
void wait();
// Takes back worker t's call of the last start() when the worker has not
// begun it: true then, and that worker will not run it (the caller owns
// its work); false once the worker has begun it.
bool withdraw(int t);

// The team thread number of the calling thread: t inside job(ctx, t), 0
// on every thread that is not a worker.
int thread_number();

}  // namespace para_team
