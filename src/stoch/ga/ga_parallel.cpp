// The population steps of the genetic algorithm, each in a serial form and
// a parallel form that splits the individuals into even contiguous blocks
// over the instance's threads. A parallel iteration does nothing once
// another has failed; the first failure's code (the last one stored when
// several fail together) is returned after the region. Each thread draws
// from its own generator and evaluates on its own worker model; the
// population's best and worst objectives and the error code are shared
// and guarded by one critical section. Thread t's busy time grows by the
// processor time of its iterations.
#include "stoch/ga/ga.h"
#include "tarvo.h"

namespace {

bool parallel(const GAInstance *ga) { return ga->numThreads >= 2; }

// Runs work(i) for i = 0, step, 2 step, ... < n on the instance's threads.
template <class Work>
int run_mt(GAInstance *ga, int n, int step, Work work) {
  int shared = 0;
  const int count = (n + step - 1) / step;
#pragma omp parallel for schedule(static) num_threads(ga->numThreads)
  for (int k = 0; k < count; ++k) {
    int seen = 0;
#pragma omp atomic read
    seen = shared;
    if (seen) continue;
    const int t = ga_thread();
    const double start = ZQgetTic();
    const int rc = work(k * step);
    if (rc) {
#pragma omp critical
      shared = rc;
    }
    if (t < static_cast<int>(ga->busy.size())) ga->busy[static_cast<size_t>(t)] += ZQgetTic() - start;
  }
  return shared;
}

}  // namespace

int XSPGA_EvalPopul(GAInstance *ga, GAPopulation *pop) {
  if (!pop) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nEvaluating population...");
  const int P = static_cast<int>(pop->ind.size());
  if (!parallel(ga)) {
    for (int i = 0; i < P; ++i)
      if (int rc = XSPGA_EvalIndiv(ga, pop, &pop->ind[static_cast<size_t>(i)])) return rc;
    return 0;
  }
  return run_mt(ga, P, 1, [&](int i) { return XSPGA_EvalIndiv(ga, pop, &pop->ind[static_cast<size_t>(i)]); });
}

int XSPGA_DecodePopul(GAInstance *ga, GAPopulation *pop) {
  if (!pop) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nDecoding population...");
  if (ga->nInt == 0) return 0;
  const int P = static_cast<int>(pop->ind.size());
  if (!parallel(ga)) {
    for (int i = 0; i < P; ++i)
      if (int rc = XSPGA_DecodeIndiv(ga, &pop->ind[static_cast<size_t>(i)])) return rc;
    return 0;
  }
  return run_mt(ga, P, 1, [&](int i) { return XSPGA_DecodeIndiv(ga, &pop->ind[static_cast<size_t>(i)]); });
}

int XSPGA_MutatePopul(GAInstance *ga, GAPopulation *pop) {
  if (!pop) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nMutating population...");
  const int P = static_cast<int>(pop->ind.size());
  if (!parallel(ga)) {
    for (int i = 0; i < P; ++i)
      if (int rc = XSPGA_MutateIndiv(ga, ga->rg, &pop->ind[static_cast<size_t>(i)])) return rc;
    return 0;
  }
  return run_mt(ga, P, 1, [&](int i) { return XSPGA_MutateIndiv(ga, ga_thread_rg(ga), &pop->ind[static_cast<size_t>(i)]); });
}

int XSPGA_MixPopul(GAInstance *ga, GAPopulation *cur, GAPopulation *children, GAPopulation *mixed) {
  if (!parallel(ga)) return XSPGA_MixPopul_st(ga, cur, children, mixed);
  ++cur->generation;
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nMerging two populations into a new...");
  const int P = ga->popSize;
  int rc = run_mt(ga, P, 1, [&](int i) {
    return XSPGA_CloneIndiv(ga, &cur->ind[static_cast<size_t>(i)], &mixed->ind[static_cast<size_t>(i)]);
  });
  if (rc) return rc;
  return run_mt(ga, P, 1, [&](int i) {
    return XSPGA_CloneIndiv(ga, &children->ind[static_cast<size_t>(i)], &mixed->ind[static_cast<size_t>(P + i)]);
  });
}

int XSPGA_Select(GAInstance *ga, GAPopulation *parents, GAPopulation *children) {
  if (!parallel(ga)) return XSPGA_Select_st(ga, parents, children);
  if (ga->printLevel > 1) XSPGA_Log(ga, 1, "\nTournament selection...");
  ga_shuffle_permutations(ga);
  return run_mt(ga, ga->popSize, 4, [&](int j) { return ga_select_block(ga, ga_thread_rg(ga), parents, children, j); });
}
