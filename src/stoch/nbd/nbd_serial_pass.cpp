// One pass of nested Benders decomposition over the part of the tree below
// a list of nodes of one level, one recursive call per level: the forward
// part solves the nodes of the list with the right-hand sides their
// ancestors' solutions give; the descent hands over to the next level and
// answers an infeasible node there with a feasibility cut on its parent
// (and, when the parent turns infeasible too, on its parent in turn); the
// backward part turns the children's solutions into optimality cuts and
// computes each node's upper bound, the expected cost of its subtree at
// the current solutions.
#include <algorithm>
#include <cmath>

#include "model/model_access.h"
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;

// Parks the cuts of a node that gives its shared program away after use.
int park_if_due(NBDNode *q) {
  if ((q->flags & NBD_PARK_ALWAYS) && !(q->flags & NBD_PARKED) && q->model->owner == q->node)
    return ZOV_moveCutsModel2Pool(q);
  return 0;
}

// Hands a solved node's basis to the next node of the list as a warm start.
int clone_basis(NBDNode *q) {
  NBDNode *nx = q->next;
  if (!nx || (q->model->flags & NM_FEAS) || !(q->flags & NBD_BASIS) || q->nCutRows) return 0;
  if ((nx->flags & NBD_BASIS) || nx->nCutRows || (nx->model->flags & NM_BUILT)) return 0;
  if (nx->model == q->model) return 0;
  nx->colBasis = q->colBasis, nx->rowBasis = q->rowBasis;
  nx->flags |= NBD_BASIS;
  return 0;
}

int solve_forward_node(SPData *d, NBDTree *t, NBDNode *q, int level, int *h) {
  if (int rc = ZOV_setupNodeModel(d, q)) return rc;
  if (q->parent)
    if (int rc = ZOV_updateNBDNodeRHS(d, q)) return rc;
  int e = ZOV_solveNBDNodeModel(d, q, h);
  if (*h == 6) e = ZQERR_SP_NODE_MODEL_UNBOUNDED;
  else if (*h == 12) e = (e == ZQERR_SP_NODE_MODELS_IRRECOVERABLE_NUMERICAL_PROBLEMS && !q->parent) ? e : 0;
  if (e) return e;
  if (!(t->levelFlags[static_cast<size_t>(level)] & NBD_SETTLED) && q->nCutRows == 0)
    if (int rc = clone_basis(q)) return rc;
  return 0;
}

// Feasibility cut on P from its infeasible child q; P solved again. Returns
// P's node status through h.
int feasibility_cut(SPData *d, NBDTree *t, NBDNode *q, NBDNode *P, int *h) {
  NBDCut cut;
  cut.coef.assign(static_cast<size_t>(P->model->nCore()), 0.0);
  if (int rc = ZOV_getNewCut(d, q, &cut)) return rc;
  if (P->model->owner != P->node) {
    NBDNode *N = t->coverOf[static_cast<size_t>(P->model->owner)];
    if (!N) return ZQERR_INTERNAL_ERROR;
    if (N->nCutRows && (N->flags & NBD_PARK_ALWAYS))
      if (int rc = ZOV_moveCutsModel2Pool(N)) return rc;
  }
  if (int rc = ZOV_setupNodeModel(d, P)) return rc;
  if (!(P->flags & NBD_PRIMAL_OK)) return ZQERR_INTERNAL_ERROR;
  if (int rc = ZOV_addNBDNodeDenseCut(d, P, &cut, -1)) return rc;
  ++t->nFeasCuts;
  q->upper = kInf;
  if (P->parent)
    if (int rc = ZOV_updateNBDNodeRHS(d, P)) return rc;
  int e = ZOV_solveNBDNodeModel(d, P, h);
  if (*h == 6) e = ZQERR_SP_NODE_MODEL_UNBOUNDED;
  if (e) return e;
  return park_if_due(P);
}

// Optimality cuts and upper bound of one node of the backward part.
int backward_node(SPData *d, NBDTree *t, NBDNode *N) {
  int st = 0;
  if (!(N->flags & NBD_CURRENT))
    if (ZOV_nodeSolveSequence(d, N, &st) || N->primal.empty()) return ZQERR_INTERNAL_ERROR;
  double U = N->objValue;
  if (int rc = ZOV_bringBack(d, N)) return rc;
  N->flags |= NBD_UPPER_DONE;
  if (N->nBuckets == 0) {
    N->flags |= NBD_UPPER_DONE | NBD_SETTLED;
    return park_if_due(N);
  }
  const int n = N->model->nCore();
  bool added = false;
  for (int b = 0; b < N->nBuckets; ++b) {
    const double th = N->primal[static_cast<size_t>(n + b)];
    double v = 0;
    for (int k = N->bucketStart[static_cast<size_t>(b)]; k < N->bucketStart[static_cast<size_t>(b) + 1]; ++k) {
      NBDNode *C = N->children[static_cast<size_t>(k)];
      const double z = C->objValue;
      if (int rc = ZOV_bringBack(d, C)) return rc;
      const double p = C->prob / N->prob;
      if (C->flags & NBD_UPPER_DONE) U += p * C->upper;
      else N->flags &= ~NBD_UPPER_DONE, U = kInf;
      v += p * z;
    }
    U -= th;
    const bool due = !N->bucketHasCut[static_cast<size_t>(b)] || v > th + std::max(std::fabs(th), 1.0) * 0.25 * t->relOptTol;
    if (due) {
      NBDCut cut;
      cut.coef.assign(static_cast<size_t>(n), 0.0);
      for (int k = N->bucketStart[static_cast<size_t>(b)]; k < N->bucketStart[static_cast<size_t>(b) + 1]; ++k)
        if (int rc = ZOV_getNewCut(d, N->children[static_cast<size_t>(k)], &cut)) return rc;
      if (!added)
        if (int rc = ZOV_setupNodeModel(d, N)) return rc;
      if (int rc = ZOV_addNBDNodeDenseCut(d, N, &cut, b)) return rc;
      ++t->nOptCuts;
      added = true;
    }
    N->upper = std::min(U, kInf);
  }
  if (added) {
    const int keep = N->flags & NBD_UPPER_DONE;
    if (N->parent) {
      if (int rc = ZOV_updateNBDNodeRHS(d, N)) return rc;
      N->flags |= keep;
    }
    int e = ZOV_solveNBDNodeModel(d, N, &st);
    if (e) return e;
    N->flags = (N->flags & ~NBD_SETTLED) | ((N->flags & NBD_SMALL_STEP) ? NBD_SETTLED : 0);
    if (!(N->flags & NBD_CURRENT))
      if (ZOV_nodeSolveSequence(d, N, &st)) return ZQERR_INTERNAL_ERROR;
    if (N->primal.empty()) return ZQERR_INTERNAL_ERROR;
  } else {
    N->flags |= NBD_SETTLED;
  }
  return park_if_due(N);
}

}  // namespace

int ZOV_setupNodeModel(SPData *d, NBDNode *q) {
  NodeModel *m = q->model;
  NBDTree *t = d->nbd->tree;
  if (m->flags & NM_BUILT) {
    if (m->owner != q->node) {
      // The node the program leaves gives its cuts back first.
      NBDNode *N = t->coverOf[static_cast<size_t>(m->owner)];
      if (N && N->nCutRows && !(N->flags & NBD_PARKED))
        if (int rc = ZOV_moveCutsModel2Pool(N)) return rc;
      if (int rc = ZOV_modifyNodeModel(d, q)) return rc;
    }
  } else if (int rc = ZOV_LoadNodeModel(d, q)) {
    return rc;
  }
  m->owner = q->node;
  if (q->flags & NBD_PARKED) {
    if (int rc = ZOV_moveCutsPool2Model(q)) return rc;
    int rows = 0, cols = 0;
    model_get_info(m->zqmodel, ZQ_IINFO_NUM_CONS, &rows), model_get_info(m->zqmodel, ZQ_IINFO_NUM_VARS, &cols);
    if ((q->flags & NBD_BASIS) && static_cast<int>(q->colBasis.size()) == cols && static_cast<int>(q->rowBasis.size()) == rows)
      return ZQloadBasis(m->zqmodel, q->colBasis.data(), q->rowBasis.data());
  }
  return 0;
}

int ZOV_nodeSolveSequence(SPData *d, NBDNode *q, int *status) {
  if (int rc = ZOV_setupNodeModel(d, q)) return rc;
  if (q->parent)
    if (int rc = ZOV_updateNBDNodeRHS(d, q)) return rc;
  return ZOV_solveNBDNodeModel(d, q, status);
}

int ZOV_bringBack(SPData *d, NBDNode *q) {
  if (q->flags & NBD_CURRENT) return 0;
  int st = 0;
  const int rc = ZOV_nodeSolveSequence(d, q, &st);
  if (rc) q->objValue = kInf;
  return rc;
}

NBDNode *ZOV_solveNBDNode(SPData *d, NBDTree *t, NBDNode *first, int level, int *error) {
  *error = 0;
  for (NBDNode *q = first; q; q = q->next) {
    const bool solve = !q->parent || !(q->parent->flags & NBD_SETTLED) || !(q->parent->flags & NBD_SMALL_STEP) || t->stalled;
    if (!solve) continue;
    int h = 0;
    if ((*error = solve_forward_node(d, t, q, level, &h))) return q;
    if (h == 3) {
      if (q->parent) return q;
      *error = ZQERR_SP_NODE_MODEL_INFEASIBLE;
      return q;
    }
    if ((*error = park_if_due(q))) return q;
  }
  NBDNode *s = first;
  for (;;) {
    if (!(s->flags & NBD_HAS_NEXT)) return nullptr;
    NBDNode *w = s;
    while (w && w->children.empty()) w = w->next;
    if (!w) break;
    NBDNode *q = ZOV_solveNBDNode(d, t, w->children[0], level + 1, error);
    if (*error) return q;
    if (!q) break;
    NBDNode *P = q->parent;
    if (!P) return *error = ZQERR_SP_NODE_MODEL_INFEASIBLE, nullptr;
    int h = 0;
    if ((*error = feasibility_cut(d, t, q, P, &h))) return P;
    if (h == 3) {
      if (!P->parent) *error = ZQERR_SP_NODE_MODEL_INFEASIBLE;
      return P;
    }
    s = P;
  }
  for (NBDNode *N = s; N; N = N->next)
    if ((*error = backward_node(d, t, N))) return N;
  return nullptr;
}
