// Node programs of the nested Benders tree. A program holds the node's own
// stage and one copy of every later stage of its level per covered
// event-tree node, costs weighted by the covered node's probability
// conditional on the node, then one recourse column per bucket (cost 1,
// fixed at 0 until its bucket has a cut). Inner programs keep every bound
// inside the stochastic infinity bound so that their duals stay finite.
// A program shared by a level is moved to another node by rewriting the
// data of its covered nodes; its cuts travel in the node's parked copy.
#include <algorithm>
#include <new>

#include "model/model_access.h"
#include "stoch/core_instances.h"
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "stoch/nbd/nbd.h"
#include "tarvo.h"

namespace {

// Serves as infinity for recourse columns and as the upper cap in programs without later levels.
constexpr double kInf = 1e30;

// Matrix entries are unsorted triplets in the program's own numbering; cost and bounds run over
// the core columns, right-hand side and row types over the core rows.
struct program_data {
  std::vector<int> tRow, tCol;
  std::vector<double> tVal, cost, lb, ub, rhs;
  std::string rowTypes, colTypes;
};

// Column base in the program of the ancestor of w at stage k.
int ancestor_base(const SPData *d, const NodeModel *m, const std::vector<int> &local, int w, int t, int k) {
  int a = w;
  for (int s = t; s > k; --s) a = d->stoc.parent[static_cast<size_t>(a)];
  return m->colStart[static_cast<size_t>(local[static_cast<size_t>(a)])];
}

// The data of node q's covered nodes in the program's layout.
int collect(SPData *d, NBDTree *t, NBDNode *q, program_data &p) {
  SPCore &c = d->core;
  NodeModel *m = q->model;
  const int n = m->nCore(), r = m->mCore();
  const bool later = m->flags & NM_LATER;
  // Programs with later levels use the tighter stochastic bound, the others plain infinity.
  const double cap = later ? d->spPam->stoc_infbnd : kInf;
  p.cost.assign(static_cast<size_t>(n), 0), p.lb.assign(static_cast<size_t>(n), 0), p.ub.assign(static_cast<size_t>(n), 0);
  p.rhs.assign(static_cast<size_t>(r), 0);
  p.rowTypes.assign(static_cast<size_t>(r), 'E'), p.colTypes.assign(static_cast<size_t>(n), 'C');
  int t0 = 0;
  if (int rc = ZOV_getStageByNode(&c, &d->stoc, q->node, &t0)) return rc;
  if (t0 < 0) return ZQERR_INTERNAL_ERROR;
  for (size_t i = 0; i < q->covered.size(); ++i) {
    const int w = q->covered[i];
    int ts = 0;
    double pw = 0;
    if (int rc = ZOV_getStageByNode(&c, &d->stoc, w, &ts)) return rc;
    // The blocks read below belong to the core and hold one node's data at a time, so this has to
    // come before any of them is read.
    if (int rc = ZOV_modifyCoreByNode(&c, &d->stoc, w, nullptr)) return rc;
    if (int rc = ZOV_getProbabilityByNode(&c, &d->stoc, w, &pw)) return rc;
    // A covered node of probability 0.1 under a node of 0.25 has its costs scaled by 0.4. A node
    // of probability 0 gets zero costs instead of a division by zero.
    const double ratio = q->prob > 0 ? pw / q->prob : 0;
    const int rowBase = m->rowStart[i];
    // Starts at the node's own stage: links to earlier stages get no matrix entries, and
    // ZOV_updateNBDNodeRHS moves their effect to the right-hand side.
    for (int k = t0; k <= ts; ++k) {
      const int base = ancestor_base(d, m, t->localIndex, w, ts, k);
      const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(ts, k))];
      for (int e = 0; e < b.nnz; ++e) {
        p.tRow.push_back(rowBase + b.nzRow[static_cast<size_t>(e)]);
        p.tCol.push_back(base + b.nzCol[static_cast<size_t>(e)]);
        p.tVal.push_back(b.nzVal[static_cast<size_t>(e)]);
      }
    }
    const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(ts, ts))];
    const int colBase = m->colStart[i];
    for (int y = 0; y < diag.nCols; ++y) {
      const size_t at = static_cast<size_t>(colBase + y), yy = static_cast<size_t>(y);
      // The sense factor turns every program into a minimisation.
      p.cost[at] = c.objSense * ratio * diag.cost[yy];
      p.lb[at] = diag.lower[yy], p.ub[at] = std::min(cap, diag.upper[yy]);
      // Clips both sides: with a bound of 1000, a free column becomes [-1000, 1000].
      if (later) p.lb[at] = std::max(p.lb[at], -cap), p.ub[at] = std::min(p.ub[at], cap);
      // The type list can be shorter than the column list; columns past its end stay continuous.
      if (yy < diag.colTypes.size()) p.colTypes[at] = diag.colTypes[yy];
    }
    for (int i2 = 0; i2 < diag.nRows; ++i2) {
      // The node's plain right-hand side, still without the terms of its ancestors' solutions.
      p.rhs[static_cast<size_t>(rowBase + i2)] = diag.rhs[static_cast<size_t>(i2)];
      p.rowTypes[static_cast<size_t>(rowBase + i2)] = diag.rowTypes[static_cast<size_t>(i2)];
    }
  }
  return 0;
}

int load_basis(NBDNode *q) {
  if (!(q->flags & NBD_BASIS)) return 0;
  ZQmodel *z = q->model->zqmodel;
  int rows = 0, cols = 0;
  model_get_info(z, ZQ_IINFO_NUM_CONS, &rows), model_get_info(z, ZQ_IINFO_NUM_VARS, &cols);
  // A basis of another layout (cuts added since) is dropped, not forced.
  if (static_cast<int>(q->colBasis.size()) != cols || static_cast<int>(q->rowBasis.size()) != rows) return 0;
  return ZQloadBasis(z, q->colBasis.data(), q->rowBasis.data());
}

}  // namespace

// Builds a new program from the collected triplets, adds the recourse columns and restores the
// node's form and basis. Cut rows are not added here; they come back through
// ZOV_moveCutsPool2Model.
int ZOV_LoadNodeModel(SPData *d, NBDNode *q) {
  NBDTree *t = d->nbd ? d->nbd->tree : nullptr;
  NodeModel *m = q->model;
  if (!t || !m) return ZQERR_INTERNAL_ERROR;
  program_data p;
  if (int rc = collect(d, t, q, p)) return rc;
  const int n = m->nCore(), r = m->mCore();
  const size_t nnz = p.tVal.size();
  std::vector<size_t> order(nnz);
  for (size_t e = 0; e < nnz; ++e) order[e] = e;
  // Sorts positions by column and then row, leaving the triplets in place, to give the column-wise
  // order that the load needs.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return p.tCol[a] != p.tCol[b] ? p.tCol[a] < p.tCol[b] : p.tRow[a] < p.tRow[b];
  });
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0), rows(nnz);
  std::vector<double> vals(nnz);
  for (size_t e = 0; e < nnz; ++e) {
    rows[e] = p.tRow[order[e]], vals[e] = p.tVal[order[e]];
    // Counts are stored one place ahead so that the running sum gives column starts: counts of 2,
    // 0 and 1 end as 0, 2, 2, 3.
    ++beg[static_cast<size_t>(p.tCol[order[e]]) + 1];
  }
  for (int j = 0; j < n; ++j) beg[static_cast<size_t>(j) + 1] += beg[static_cast<size_t>(j)];
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *z = ZQcreateModel(env, &rc);
  if (!z) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZOV_memCopyCback(z, d->model);
  // Only the root carries the constant, so it enters the total once.
  const double objConst = q->node == 0 ? d->core.objConst * d->core.objSense : 0.0;
  rc = ZQloadLPData(z, r, n, ZQ_MIN, objConst, p.cost.data(), p.rhs.data(), p.rowTypes.c_str(), static_cast<int>(nnz),
                    beg.data(), nullptr, vals.data(), rows.data(), p.lb.data(), p.ub.data());
  // Only the root is solved as a mixed-integer program; the other nodes
  // are continuous.
  if (!rc && q->node == 0 && p.colTypes.find_first_not_of('C') != std::string::npos)
    rc = ZQloadVarType(z, p.colTypes.c_str());
  // Recourse columns follow the n core columns, so bucket b is column n + b wherever cuts are
  // added or parked. They have no matrix entries yet.
  if (!rc && q->nBuckets > 0) {
    const int g = q->nBuckets;
    std::vector<double> one(static_cast<size_t>(g), 1.0), zero(static_cast<size_t>(g), 0.0);
    rc = ZQaddVariables(z, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, one.data(), zero.data(), zero.data());
  }
  // Until this point the node does not refer to the new program, so a failure can delete it and
  // leave the node's record unchanged.
  if (rc) {
    ZQdeleteModel(&z);
    return rc;
  }
  m->zqmodel = z;
  m->flags |= NM_BUILT;
  m->owner = q->node;
  // The form is restored before the basis is loaded, because a basis saved in that form also
  // counts the violation columns.
  if (q->flags & NBD_FEAS_FORM)
    if (int e = ZOV_castNodeFsbForm(q)) return e;
  return load_basis(q);
}

// Moves a built program to another node of the same layout by rewriting costs, bounds and matrix
// values. The right-hand side is collected but not written; ZOV_updateNBDNodeRHS overwrites all
// core rows.
int ZOV_modifyNodeModel(SPData *d, NBDNode *q) {
  NBDTree *t = d->nbd ? d->nbd->tree : nullptr;
  NodeModel *m = q->model;
  if (!t || !m || !m->zqmodel) return ZQERR_INTERNAL_ERROR;
  // The feasibility form goes first: its zeroed objective and saved costs belong to the previous
  // data, and leaving it later would bring those old costs back.
  if (m->flags & NM_FEAS)
    if (int rc = ZOV_leaveNodeFsbForm(q)) return rc;
  program_data p;
  if (int rc = collect(d, t, q, p)) return rc;
  ZQmodel *z = m->zqmodel;
  const int n = m->nCore();
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  if (int rc = ZQmodifyObjective(z, n, idx.data(), p.cost.data())) return rc;
  if (int rc = ZQmodifyLowerBounds(z, n, idx.data(), p.lb.data())) return rc;
  if (int rc = ZQmodifyUpperBounds(z, n, idx.data(), p.ub.data())) return rc;
  // Matrix entries column by column.
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  // Grouped because ZQmodifyAj takes one column at a time. Rows stay in collecting order, unlike
  // the sorted load.
  for (size_t e = 0; e < p.tVal.size(); ++e) cols[static_cast<size_t>(p.tCol[e])].push_back({p.tRow[e], p.tVal[e]});
  std::vector<int> rows;
  std::vector<double> vals;
  for (int j = 0; j < n; ++j) {
    auto &cj = cols[static_cast<size_t>(j)];
    if (cj.empty()) continue;
    rows.clear(), vals.clear();
    for (auto &[rr, v] : cj) rows.push_back(rr), vals.push_back(v);
    if (int rc = ZQmodifyAj(z, j, static_cast<int>(rows.size()), rows.data(), vals.data())) return rc;
  }
  // Names the node whose data the program now holds; solving, saving and right-hand side updates
  // refuse any other node.
  m->owner = q->node;
  if (q->flags & NBD_FEAS_FORM)
    if (int rc = ZOV_castNodeFsbForm(q)) return rc;
  return load_basis(q);
}

// Reverses ZOV_moveCutsModel2Pool. Cuts are appended behind the core rows, where the parking step
// expects them, and the parked copy is kept for the next exchange.
int ZOV_moveCutsPool2Model(NBDNode *q) {
  if (!(q->flags & NBD_PARKED) || !q->parkedCuts) return ZQERR_INTERNAL_ERROR;
  ZQmodel *z = q->model->zqmodel;
  ParkedCuts &pc = *q->parkedCuts;
  if (q->nCutRows > 0) {
    const std::string types(static_cast<size_t>(q->nCutRows), 'G');
    if (int rc = ZQaddConstraints(z, q->nCutRows, types.c_str(), nullptr, pc.rowStart.data(), pc.coef.data(),
                                  pc.colIndex.data(), pc.rhs.data()))
      return rc;
  }
  const int n = q->model->nCore();
  for (int b = 0; b < q->nBuckets; ++b) {
    const int col = n + b;
    // A node can have cut rows while a bucket has none, for example when they are feasibility
    // cuts. Such a bucket's column stays fixed at 0.
    const bool cut = q->bucketHasCut[static_cast<size_t>(b)] != 0;
    // When a column is freed, raising the upper bound first keeps the pair in order at each step.
    const double ub = cut ? kInf : 0, lb = cut ? -kInf : 0;
    if (int rc = ZQmodifyUpperBounds(z, 1, &col, &ub)) return rc;
    if (int rc = ZQmodifyLowerBounds(z, 1, &col, &lb)) return rc;
  }
  q->flags &= ~NBD_PARKED;
  return 0;
}

// Three-way order by owner alone; cuts of the same owner compare equal.
int fn_compare_cut_owner(const NBDCut *a, const NBDCut *b) {
  return a->owner < b->owner ? -1 : a->owner > b->owner ? 1 : 0;
}
