// The arithmetic of nested Benders decomposition: a child's solution turns
// into a cut on its parent (its duals times the coefficients that link its
// rows to the parent's columns, its objective value as the constant), a cut
// becomes a greater-or-equal row of the parent's program, the cut rows of a
// shared program leave it while other nodes use it, and a node's
// right-hand side follows from its ancestors' current solutions.
#include <cmath>

#include "model/model_access.h"
#include "stoch/core_instances.h"
#include "stoch/event_tree.h"
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

// Stands for infinity in the bounds that free a recourse column.
constexpr double kInf = 1e30;
// Double machine epsilon. A cut coefficient no larger than this in magnitude is left out of the
// row, and its term is left out of the right-hand side as well, so the two stay consistent.
constexpr double kTiny = 2.220446049250313e-16;

int stage_of(SPData *d, int node) {
  int s = -1;
  ZOV_getStageByNode(&d->core, &d->stoc, node, &s);
  return s;
}

// Climbs from - to parent links: from stage 4 to stage 2 takes two steps. With from equal to to, w
// itself comes back.
int ancestor_at(const SPData *d, int w, int from, int to) {
  for (int s = from; s > to; --s) w = d->stoc.parent[static_cast<size_t>(w)];
  return w;
}

}  // namespace

// Adds w times the dual-weighted block to coef and does not clear it first, so calls for several
// rows and nodes accumulate. A dual of 2, a weight of 0.5 and an entry of 3 add 3 to that entry's
// column. The block is read as it stands in the core, so the core must already hold the data of
// the node that owns the duals.
void ZOV_calcCutCoeff(const SPCore *core, const double *dual, int rowStage, int colStage, double *coef, double w) {
  const SPStageBlock &b = core->blocks[static_cast<size_t>(SPCore::block_of(rowStage, colStage))];
  for (int e = 0; e < b.nnz; ++e)
    coef[b.nzCol[static_cast<size_t>(e)]] += dual[b.nzRow[static_cast<size_t>(e)]] * w * b.nzVal[static_cast<size_t>(e)];
}

// Adds one child's share to cut, so children sharing a cut can be summed into it. The constant is
// just the weighted objective here; ZOV_addNBDNodeDenseCut adds the term for the parent's current
// point.
int ZOV_getNewCut(SPData *d, NBDNode *c, NBDCut *cut) {
  NBDTree *t = d->nbd->tree;
  NBDNode *p = c->parent;
  if (!p) return ZQERR_INTERNAL_ERROR;
  // Read before the possible solve below, which can change the program's form.
  const bool feas = c->model->flags & NM_FEAS;
  if (!(c->flags & NBD_DUAL_OK)) {
    int st = 0;
    if (int rc = ZOV_nodeSolveSequence(d, c, &st)) return rc;
  }
  // An optimality cut is weighted by the child's probability conditional on the parent: 0.2 under
  // 0.5 gives 0.4. A feasibility cut carries no expected cost, so its weight is 1.
  const double w = (c->model->flags & NM_FEAS) || feas ? 1.0 : c->prob / p->prob;
  const double z = c->objValue;
  if (int rc = ZOV_bringBack(d, c)) return rc;
  const int a = stage_of(d, c->node), b = stage_of(d, p->node);
  const NodeModel *pm = p->model, *cm = c->model;
  for (size_t i = 0; i < c->covered.size(); ++i) {
    const int e = c->covered[i], u = stage_of(d, e);
    if (int rc = ZOV_modifyCoreByNode(&d->core, &d->stoc, e, nullptr)) return rc;
    // The duals of this covered node's own core rows.
    const double *dual = c->dual.data() + cm->rowStart[i];
    // The parent's program has columns just for the stages from its own up to the one before the
    // child. With the parent at stage 1, the child at 3 and e at 4, k takes 1 and 2, and the
    // ancestors lie three and two links above e.
    for (int k = b; k < a; ++k) {
      const int f = ancestor_at(d, e, u, k);
      double *coef = cut->coef.data() + pm->colStart[static_cast<size_t>(t->localIndex[static_cast<size_t>(f)])];
      ZOV_calcCutCoeff(&d->core, dual, u, k, coef, w);
    }
  }
  cut->rhs += w * z;
  return 0;
}

// Writes the cut around the parent's point: constant 5, coefficient 2 and a current value of 3
// give 2x + recourse >= 11, which asks for 5 at x = 3. The primal must therefore still be the
// point the child was solved for. A negative g makes a feasibility cut, which has no recourse
// column.
int ZOV_addNBDNodeDenseCut(SPData *, NBDNode *q, NBDCut *cut, int g) {
  NodeModel *m = q->model;
  if (!(q->flags & NBD_PRIMAL_OK) || !m || !(m->flags & NM_BUILT) || (q->flags & NBD_PARKED))
    return ZQERR_INTERNAL_ERROR;
  const int n = m->nCore();
  std::vector<int> cols;
  std::vector<double> vals;
  double rhs = cut->rhs;
  for (int j = 0; j < n; ++j) {
    const double v = cut->coef[static_cast<size_t>(j)];
    if (std::fabs(v) > kTiny) cols.push_back(j), vals.push_back(v), rhs += v * q->primal[static_cast<size_t>(j)];
  }
  ZQmodel *z = m->zqmodel;
  if (g >= 0) {
    const int col = n + g;
    cols.push_back(col), vals.push_back(1.0);
    // Until its first cut the column is fixed at 0, since with cost 1 and no row below it a free
    // column would make the program unbounded.
    if (!q->bucketHasCut[static_cast<size_t>(g)]) {
      const double ub = kInf, lb = -kInf;
      if (int rc = ZQmodifyUpperBounds(z, 1, &col, &ub)) return rc;
      if (int rc = ZQmodifyLowerBounds(z, 1, &col, &lb)) return rc;
      q->bucketHasCut[static_cast<size_t>(g)] = 1;
    }
  }
  // Without a recourse column, negligible coefficients leave nothing to constrain, so no row is
  // added or counted.
  if (cols.empty()) return 0;
  const int beg[2] = {0, static_cast<int>(cols.size())};
  if (int rc = ZQaddConstraints(z, 1, "G", nullptr, beg, vals.data(), cols.data(), &rhs)) return rc;
  // Every cut row is also kept aside, so that a shared program can give it
  // back and take it again.
  if (!q->parkedCuts) q->parkedCuts = new ParkedCuts(), q->parkedCuts->rowStart.push_back(0);
  ParkedCuts &pc = *q->parkedCuts;
  pc.colIndex.insert(pc.colIndex.end(), cols.begin(), cols.end());
  pc.coef.insert(pc.coef.end(), vals.begin(), vals.end());
  pc.rhs.push_back(rhs);
  // Row starts begin with 0 and gain one end per cut: cuts of 3 and 2 entries give 0, 3, 5.
  pc.rowStart.push_back(static_cast<int>(pc.colIndex.size()));
  ++q->nCutRows;
  // The duals and the basis no longer fit the longer row list. The primal point stays valid, so
  // further cuts can be built around it.
  q->dual.clear(), q->colBasis.clear(), q->rowBasis.clear();
  q->flags &= ~(NBD_BASIS | NBD_CURRENT | NBD_DUAL_OK);
  return 0;
}

int ZOV_moveCutsModel2Pool(NBDNode *q) {
  NodeModel *m = q->model;
  if (!m || m->owner != q->node) return ZQERR_INTERNAL_ERROR;
  // A node without cuts returns without being marked parked, and ZOV_moveCutsPool2Model rejects a
  // node that lacks the mark.
  if (q->nCutRows == 0 || (q->flags & NBD_PARKED)) return 0;
  ZQmodel *z = m->zqmodel;
  int rows = 0;
  model_get_info(z, ZQ_IINFO_NUM_CONS, &rows);
  // The deletion below goes by position, so the cut rows must be exactly the rows after the core
  // rows.
  if (rows != m->mCore() + q->nCutRows) return ZQERR_INTERNAL_ERROR;
  std::vector<int> del(static_cast<size_t>(q->nCutRows));
  for (int k = 0; k < q->nCutRows; ++k) del[static_cast<size_t>(k)] = m->mCore() + k;
  if (int rc = ZQdeleteConstraints(z, q->nCutRows, del.data())) return rc;
  const int n = m->nCore();
  // With their cuts gone, free recourse columns would be unbounded for the next user of the
  // program. Raising the lower bound to 0 first keeps it from passing the upper bound.
  for (int b = 0; b < q->nBuckets; ++b) {
    const int col = n + b;
    const double zero = 0;
    if (int rc = ZQmodifyLowerBounds(z, 1, &col, &zero)) return rc;
    if (int rc = ZQmodifyUpperBounds(z, 1, &col, &zero)) return rc;
  }
  q->flags |= NBD_PARKED;
  return 0;
}

int ZOV_updateNBDNodeRHS(SPData *d, NBDNode *q) {
  NodeModel *m = q->model;
  NBDTree *t = d->nbd->tree;
  if (!m || m->owner != q->node) return ZQERR_INTERNAL_ERROR;
  // Ancestors with a usable primal point first; solving one may move the
  // core, so the right-hand side is computed afterwards.
  for (NBDNode *a = q->parent; a; a = a->parent)
    if (!(a->flags & NBD_PRIMAL_OK) && !(a->flags & NBD_CURRENT)) {
      int st = 0;
      if (int rc = ZOV_nodeSolveSequence(d, a, &st)) return rc;
      if (a->primal.empty()) return ZQERR_INTERNAL_ERROR;
    }
  // Solving an ancestor can hand a shared program to another node, so it is set up for this node
  // again.
  if (m->owner != q->node)
    if (int rc = ZOV_setupNodeModel(d, q)) return rc;
  const int R = m->mCore(), t0 = stage_of(d, q->node);
  std::vector<double> r(static_cast<size_t>(R), 0.0);
  for (size_t i = 0; i < q->covered.size(); ++i) {
    const int e = q->covered[i], u = stage_of(d, e);
    if (int rc = ZOV_modifyCoreByNode(&d->core, &d->stoc, e, nullptr)) return rc;
    double *ri = r.data() + m->rowStart[i];
    const SPStageBlock &diag = d->core.blocks[static_cast<size_t>(SPCore::block_of(u, u))];
    for (int k = 0; k < diag.nRows; ++k) ri[k] = diag.rhs[static_cast<size_t>(k)];
    // Stages before the node's own are fixed at the ancestors' solutions and move to the
    // right-hand side; later ones are columns of the program. A right-hand side of 10, an entry of
    // 2 and an ancestor value of 3 leave 4.
    for (int v = 0; v < t0; ++v) {
      const int f = ancestor_at(d, e, u, v);
      const NBDNode *A = t->coverOf[static_cast<size_t>(f)];
      const double *x = A->primal.data() + A->model->colStart[static_cast<size_t>(t->localIndex[static_cast<size_t>(f)])];
      const SPStageBlock &b = d->core.blocks[static_cast<size_t>(SPCore::block_of(u, v))];
      for (int k = 0; k < b.nnz; ++k)
        ri[b.nzRow[static_cast<size_t>(k)]] -= b.nzVal[static_cast<size_t>(k)] * x[b.nzCol[static_cast<size_t>(k)]];
    }
  }
  std::vector<int> idx(static_cast<size_t>(R));
  // Only core rows are rewritten; cut rows behind them keep their right-hand sides.
  for (int k = 0; k < R; ++k) idx[static_cast<size_t>(k)] = k;
  if (R > 0)
    if (int rc = ZQmodifyRHS(m->zqmodel, R, idx.data(), r.data())) return rc;
  // The old solution no longer answers the new right-hand side. The basis flag stays, because the
  // layout has not changed and the basis can start the next solve.
  q->flags &= ~(NBD_CURRENT | NBD_UPPER_DONE | NBD_PRIMAL_OK | NBD_DUAL_OK);
  return 0;
}
