// The pass of nested Benders decomposition when the stochastic solve asks
// for several threads, on a tree of two levels: the root is solved on the
// calling thread, the level-1 nodes on the worker threads, each thread over
// a contiguous block of the level's chain whose nodes share that thread's
// own program (the tree builder used the same blocks). Building or moving a
// program, refreshing a right-hand side and making a feasibility cut set the
// one core instance of the stochastic data, so they run under one lock; only
// the program solves run side by side. The cuts of the pass are buffered,
// put in the order of their owners' node numbers and then added to the
// root, so the result does not depend on which thread finished first. A
// deeper tree takes the serial walk, which reaches every level.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>

#include <omp.h>

#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr size_t kCutGrowth = 100;  // cut buffer slots added when it is full

// Serialises everything that touches the shared core instance, the node
// programs' moves and the pass-wide state.
std::mutex pass_lock;

struct PassState {
  std::atomic<int> error{0};
  int cutMade = 0;
};

// The next buffer slot with its coefficients zeroed for a program of n core
// columns; null when the buffer cannot grow.
NBDCut *next_cut(NBDTree *t, int n) {
  try {
    if (t->nCuts >= t->cuts.size()) {
      if (t->cuts.size() > t->cuts.max_size() - kCutGrowth) return nullptr;
      t->cuts.resize(t->cuts.size() + kCutGrowth);
    }
    NBDCut &c = t->cuts[t->nCuts++];
    c.coef.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
    c.rhs = 0, c.bucket = -1, c.owner = 0;
    return &c;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

int prepare(NBDTree *t) {
  try {
    if (t->cuts.empty()) t->cuts.resize(kCutGrowth);
    if (t->firstLevelNodes.empty())
      for (NBDNode *w = t->root->children.empty() ? nullptr : t->root->children[0]; w; w = w->next)
        t->firstLevelNodes.push_back(w);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  t->nCuts = 0;
  return 0;
}

// Hands a solved node's basis to the next node of its chain.
void hand_basis(NBDTree *t, NBDNode *q) {
  NBDNode *nx = q->next;
  if ((t->levelFlags[static_cast<size_t>(q->level)] & NBD_SETTLED) || q->nCutRows || !nx) return;
  if ((q->model->flags & NM_FEAS) || !(q->flags & NBD_BASIS) || nx->model == q->model) return;
  if ((nx->flags & NBD_BASIS) || nx->nCutRows || (nx->model->flags & NM_BUILT)) return;
  nx->colBasis = q->colBasis, nx->rowBasis = q->rowBasis;
  nx->flags |= NBD_BASIS;
}

int solve_root(SPData *d, NBDTree *t, NBDNode *r) {
  if (int rc = ZOV_setupNodeModel(d, r)) return rc;
  if (r->flags & NBD_CURRENT) return 0;
  int h = 0;
  int e = ZOV_solveNBDNodeModel(d, r, &h);
  if (h == 6) e = ZQERR_SP_NODE_MODEL_UNBOUNDED;
  else if (h == 12) e = e == ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS ? e : 0;
  if (!e) hand_basis(t, r);
  if (!e && h == 3) e = ZQERR_SP_NODE_MODEL_INFEASIBLE;
  return e;
}

// The bookkeeping after a level-1 node's solve (under the lock).
int after_solve(SPData *d, NBDTree *t, NBDNode *D, int e, int h, PassState &ps) {
  if (h == 6) return ZQERR_SP_NODE_MODEL_UNBOUNDED;
  if (h != 12 && e) return e;
  if (h == 12 && e == ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS && !D->parent) return e;
  hand_basis(t, D);
  if (h != 3) return 0;
  if (!D->parent) return ZQERR_SP_NODE_MODEL_INFEASIBLE;
  NBDCut *c = next_cut(t, D->parent->model->nCore());
  if (!c) return ZQERR_OUT_OF_MEMORY;
  if (int rc = ZOV_getNewCut(d, D, c)) return rc;
  c->owner = D->node, c->bucket = -1;
  D->upper = kInf;
  ++ps.cutMade;
  return 0;
}

void solve_level_node(SPData *d, NBDTree *t, NBDNode *D, int slot, PassState &ps) {
  if (ps.error.load()) return;
  const double start = ZQgetTic();
  const NBDNode *P = D->parent;
  if (P && (P->flags & NBD_SETTLED) && (P->flags & NBD_SMALL_STEP) && !t->stalled) return;
  {
    std::lock_guard<std::mutex> g(pass_lock);
    int rc = ZOV_setupNodeModel(d, D);
    if (!rc) rc = ZOV_updateNBDNodeRHS(d, D);
    if (rc) {
      int z = 0;
      ps.error.compare_exchange_strong(z, rc);
      return;
    }
  }
  int h = 0;
  const int e = ZOV_solveNBDNodeModel(d, D, &h);
  {
    std::lock_guard<std::mutex> g(pass_lock);
    if (!ps.error.load())
      if (int rc = after_solve(d, t, D, e, h, ps)) ps.error.store(rc);
  }
  t->threadWork[static_cast<size_t>(slot)] += ZQgetTic() - start;
}

// Every level-1 node, on T threads over contiguous blocks.
int level_one(SPData *d, NBDTree *t, int T, PassState &ps) {
  const int n = static_cast<int>(t->firstLevelNodes.size());
#pragma omp parallel num_threads(T)
  {
    // A team smaller than asked for takes the blocks of the missing threads
    // too: a block, and so its program, still belongs to one thread.
    for (int k = omp_get_thread_num(); k < T; k += omp_get_num_threads()) {
      int lo = 0, hi = 0;
      nbd_thread_block(n, T, k, &lo, &hi);
      for (int i = lo; i < hi; ++i) solve_level_node(d, t, t->firstLevelNodes[static_cast<size_t>(i)], k, ps);
    }
  }
  return ps.error.load();
}

// The root's optimality cuts into the buffer and its upper bound (as the
// backward part of the serial pass).
int root_cuts(SPData *d, NBDTree *t, NBDNode *N, PassState &ps) {
  if (!(N->flags & NBD_CURRENT)) {
    int st = 0;
    if (ZOV_nodeSolveSequence(d, N, &st) || N->primal.empty()) return ZQERR_INTERNAL_ERROR;
  }
  double U = N->objValue;
  if (int rc = ZOV_bringBack(d, N)) return N->upper = kInf, rc;
  N->flags |= NBD_UPPER_DONE;
  const int n = N->model->nCore();
  for (int b = 0; b < N->nBuckets; ++b) {
    const double th = N->primal[static_cast<size_t>(n + b)];
    double v = 0;
    const int k0 = N->bucketStart[static_cast<size_t>(b)], k1 = N->bucketStart[static_cast<size_t>(b) + 1];
    for (int k = k0; k < k1; ++k) {
      NBDNode *C = N->children[static_cast<size_t>(k)];
      const double z = C->objValue;
      if (int rc = ZOV_bringBack(d, C)) return rc;
      const double p = C->prob / N->prob;
      if (C->flags & NBD_UPPER_DONE) U += p * C->upper;
      else N->flags &= ~NBD_UPPER_DONE, U = kInf;
      v += p * z;
    }
    U -= th;
    N->upper = std::min(U, kInf);
    const bool due = !N->bucketHasCut[static_cast<size_t>(b)] || v > th + std::max(std::fabs(th), 1.0) * 0.25 * t->relOptTol;
    if (!due) continue;
    NBDCut *c = next_cut(t, n);
    if (!c) return ZQERR_OUT_OF_MEMORY;
    c->bucket = b;
    for (int k = k0; k < k1; ++k) {
      NBDNode *C = N->children[static_cast<size_t>(k)];
      if (int rc = ZOV_getNewCut(d, C, c)) return rc;
      c->owner += C->node;
    }
    ps.cutMade = 1;
  }
  return 0;
}

int add_buffered_cuts(SPData *d, NBDTree *t, NBDNode *root) {
  std::stable_sort(t->cuts.begin(), t->cuts.begin() + static_cast<std::ptrdiff_t>(t->nCuts),
                   [](const NBDCut &a, const NBDCut &b) { return fn_compare_cut_owner(&a, &b) < 0; });
  for (size_t k = 0; k < t->nCuts; ++k) {
    NBDCut &c = t->cuts[k];
    if (int rc = ZOV_addNBDNodeDenseCut(d, root, &c, c.bucket)) return rc;
    if (c.bucket < 0) ++t->nFeasCuts;
    else ++t->nOptCuts;
  }
  return 0;
}

int parallel_pass(SPData *d, NBDTree *t, int T) {
  NBDNode *root = t->root;
  if (int rc = prepare(t)) return rc;
  if (int rc = solve_root(d, t, root)) return rc;
  PassState ps;
  if (int rc = level_one(d, t, T, ps)) return rc;
  if (int rc = root_cuts(d, t, root, ps)) return rc;
  if (int rc = add_buffered_cuts(d, t, root)) return rc;
  t->nCuts = 0;
  if (!ps.cutMade) {
    root->flags |= NBD_SETTLED;
    return 0;
  }
  int h = 0;
  if (int rc = ZOV_solveNBDNodeModel(d, root, &h)) return rc;
  root->flags = (root->flags & ~NBD_SETTLED) | ((root->flags & NBD_SMALL_STEP) ? NBD_SETTLED : 0);
  return 0;
}

}  // namespace

NBDNode *ZOV_solveNBDNodeMT(SPData *d, NBDTree *t, int *error) {
  const int T = d->spPam->stoc_num_threads;
  if (!nbd_parallel_tree(t, T) || t->threadWork.size() < static_cast<size_t>(T) + 1) {
    const double start = ZQgetTic();
    NBDNode *q = ZOV_solveNBDNode(d, t, t->root, 0, error);
    if (!t->threadWork.empty()) t->threadWork[0] += ZQgetTic() - start;
    return q;
  }
  *error = parallel_pass(d, t, T);
  t->nCuts = 0;
  return t->root;
}
