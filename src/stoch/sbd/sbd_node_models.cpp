// Node programs of the SBD method: the master holds the stage-0 block of
// the core and one recourse estimate per slave (cost 1, fixed at 0 until
// its slave's first optimality cut); a slave holds its stage's diagonal
// block, whose right-hand side the master's point sets. Every program
// minimises the core's objective in its own sense.
#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "model/model_access.h"
#include "stoch/deteq_access.h"
#include "stoch/sbd/sbd.h"
#include "stoch/sparse_cut_pool.h"
#include "tarvo.h"

SBD::~SBD() {
  ZQdeleteModel(&master.zqmodel);
  for (SBDNodeModel &m : slaves) ZQdeleteModel(&m.zqmodel);
  ZOV_deleteSparseCutPool(&cutPool);
  ZOV_deleteSparseCutPool(&objCutPool);
  ZOV_deleteSBDCand(&cands);
}

int ZOV_newSBDBuffers(SPData *d, SBD *s) {
  int T = 1;
  model_get_int_param(d->model, ZQ_IPARAM_SBD_NUM_THREADS, &T);
  s->nThreads = std::max(T, 1);
  size_t rows = 0;
  for (const SBDNodeModel &m : s->slaves) rows = std::max(rows, static_cast<size_t>(std::max(m.mCore, 0)));
  s->rhsSlice = rows + 1;
  const size_t threads = static_cast<size_t>(s->nThreads);
  if (threads > std::numeric_limits<size_t>::max() / s->rhsSlice) return ZQERR_OUT_OF_MEMORY;
  int rc = 0;
  try {
    s->threadRhs.assign(threads * s->rhsSlice, 0.0);
    s->totalTime.assign(threads + 1, 0.0);
    s->rowList.resize(rows + 1);
    for (size_t i = 0; i <= rows; ++i) s->rowList[i] = static_cast<int>(i);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!s->cutPool) s->cutPool = ZOV_newSparseCutPool(1, 1, &rc);
  return rc;
}

int ZOV_addSBDSparseCutPool2Model(SPData *d, SBD *s, SparseCutPool *p) {
  if (!d || !s || !p) return ZQERR_ILLEGAL_NULL_POINTER;
  if (p->nCuts == 0) return 0;
  ZQmodel *z = s->master.zqmodel;
  const int n0 = s->master.nCore;
  // Rows to add: an empty cut adds nothing, unless its right-hand side is
  // positive, which no master point can meet.
  std::vector<int> beg{0}, cols;
  std::vector<double> vals, rhs;
  std::string sense;
  for (int k = 0; k < p->nCuts; ++k) {
    const size_t u = static_cast<size_t>(k);
    const int child = p->child[u];
    if (child >= 0) {
      ++s->nOptCuts;
      if (!s->thetaActive[static_cast<size_t>(child)]) {
        const int col = n0 + child;
        const double lb = -1e30, ub = 1e30;
        if (int rc = ZQmodifyUpperBounds(z, 1, &col, &ub)) return rc;
        if (int rc = ZQmodifyLowerBounds(z, 1, &col, &lb)) return rc;
        s->thetaActive[static_cast<size_t>(child)] = 1;
      }
    } else {
      ++s->nFeasCuts;
    }
    const int a = p->rowStart[u], b = p->rowStart[u + 1];
    if (a == b) {
      if (p->sense[u] != 'L' && p->rhs[u] > 0) return ZQERR_SP_NODE_MODEL_INFEASIBLE;
      continue;
    }
    cols.insert(cols.end(), p->colIndex.begin() + a, p->colIndex.begin() + b);
    vals.insert(vals.end(), p->coef.begin() + a, p->coef.begin() + b);
    beg.push_back(static_cast<int>(cols.size()));
    rhs.push_back(p->rhs[u]), sense += p->sense[u];
  }
  const int nrows = static_cast<int>(rhs.size());
  if (nrows == 0) return 0;
  if (int rc = ZQaddConstraints(z, nrows, sense.c_str(), nullptr, beg.data(), vals.data(), cols.data(), rhs.data()))
    return rc;
  // The cut model reads every row the master received.
  for (int r = 0; r < nrows; ++r) {
    s->cutCols.insert(s->cutCols.end(), cols.begin() + beg[static_cast<size_t>(r)], cols.begin() + beg[static_cast<size_t>(r) + 1]);
    s->cutVals.insert(s->cutVals.end(), vals.begin() + beg[static_cast<size_t>(r)], vals.begin() + beg[static_cast<size_t>(r) + 1]);
    s->cutRhs.push_back(rhs[static_cast<size_t>(r)]);
    s->cutStart.push_back(static_cast<int>(s->cutCols.size()));
  }
  return 0;
}

void ZOV_deleteSBD(SBD **sbd) {
  if (!sbd) return;
  delete *sbd;
  *sbd = nullptr;
}

int ZOV_buildSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, int k) {
  const SPCore &c = d->core;
  const SPStageBlock &b = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const int n = b.nCols, m = b.nRows;
  nm->stage = k, nm->nCore = n, nm->mCore = m;
  std::vector<int> beg(static_cast<size_t>(n) + 1, 0);
  for (int j = 0; j <= n; ++j) beg[static_cast<size_t>(j)] = b.colBeg.empty() ? 0 : b.colBeg[static_cast<size_t>(j)];
  std::vector<double> cost(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cost[static_cast<size_t>(j)] = c.objSense * b.cost[static_cast<size_t>(j)];
  const std::string types(b.rowTypes.begin(), b.rowTypes.begin() + m);
  // Copies with room for at least one entry, so that an empty block still
  // passes non-null arrays.
  std::vector<double> vals(b.nzVal.begin(), b.nzVal.begin() + b.nnz), rhs(b.rhs.begin(), b.rhs.begin() + m);
  std::vector<int> rows(b.nzRow.begin(), b.nzRow.begin() + b.nnz);
  vals.push_back(0), rhs.push_back(0), rows.push_back(0), cost.push_back(0);
  ZQenv *env = nullptr;
  if (int rc = ZQgetModelEnv(d->model, &env)) return rc;
  int rc = 0;
  ZQmodel *z = ZQcreateModel(env, &rc);
  if (!z) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ZOV_memCopyCback(z, d->model);
  // The master's infinite bounds are truncated at the stochastic infinity:
  // before its recourse estimates have cuts the master alone may be
  // unbounded where the model is not.
  std::vector<double> lo(b.lower.begin(), b.lower.begin() + n), up(b.upper.begin(), b.upper.begin() + n);
  const double inf = d->spPam->stoc_infbnd;
  const bool truncate = k == 0 && inf < 1e30;
  if (truncate)
    for (int j = 0; j < n; ++j)
      lo[static_cast<size_t>(j)] = std::max(lo[static_cast<size_t>(j)], -inf), up[static_cast<size_t>(j)] = std::min(up[static_cast<size_t>(j)], inf);
  lo.push_back(0), up.push_back(0);
  rc = ZQloadLPData(z, m, n, ZQ_MIN, k == 0 ? c.objConst * c.objSense : 0.0, cost.data(), rhs.data(), types.c_str(),
                    b.nnz, beg.data(), nullptr, vals.data(), rows.data(), lo.data(), up.data());
  if (!rc && truncate && d->spPam->stoc_print_level >= 2)
    ZQlogmod(z, 1, "\nTruncated bounds for SBD node %d: %g", 0, inf);
  if (!rc && k == 0 && !b.colTypes.empty()) {
    const std::string ct(b.colTypes.begin(), b.colTypes.end());
    if (ct.find_first_not_of('C') != std::string::npos) rc = ZQloadVarType(z, ct.c_str());
  }
  if (!rc && k == 0 && c.numStages > 1) {
    const int g = c.numStages - 1;
    std::vector<double> one(static_cast<size_t>(g), 1.0), zero(static_cast<size_t>(g), 0.0);
    rc = ZQaddVariables(z, g, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, one.data(), zero.data(), zero.data());
    nm->nTheta = g;
    s->thetaActive.assign(static_cast<size_t>(g), 0);
  }
  if (rc) {
    ZQdeleteModel(&z);
    return rc;
  }
  nm->zqmodel = z;
  return 0;
}
