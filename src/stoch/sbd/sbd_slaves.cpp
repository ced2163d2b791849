// The SBD slave phase: every slave is given the right-hand side that the
// master's point leaves it (its constants minus the technology block times
// the point), solved, and turned into a cut on the master: an optimality
// cut on its recourse estimate when its cost exceeds the estimate, or a
// feasibility cut from the duals of its feasibility form. The slaves are
// independent programs, so with several SBD threads they are solved side
// by side, each thread writing the right-hand side into its own slice of
// the record's buffer; the cuts are then made on the calling thread in
// slave order and filed into the master's pool, so the master receives the
// same rows whatever the thread count. The cut limit is checked before the
// master changes.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <omp.h>

#include "stoch/sbd/sbd.h"
#include "stoch/sparse_cut_pool.h"
#include "tarvo.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kTiny = 2.220446049250313e-16;

int set_rhs(SPData *d, SBD *s, SBDNodeModel *nm, const double *x, double *r) {
  const SPCore &c = d->core;
  const int k = nm->stage;
  const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const SPStageBlock &t = c.blocks[static_cast<size_t>(SPCore::block_of(k, 0))];
  if (static_cast<size_t>(nm->mCore) >= s->rhsSlice) return ZQERR_INTERNAL_ERROR;
  for (int i = 0; i < nm->mCore; ++i) r[i] = diag.rhs[static_cast<size_t>(i)];
  for (int e = 0; e < t.nnz; ++e)
    r[t.nzRow[static_cast<size_t>(e)]] -= t.nzVal[static_cast<size_t>(e)] * x[t.nzCol[static_cast<size_t>(e)]];
  return nm->mCore > 0 ? ZQmodifyRHS(nm->zqmodel, nm->mCore, s->rowList.data(), r) : 0;
}

int solve_slave(SPData *d, SBD *s, size_t k, const double *x, int slot) {
  SBDNodeModel &nm = s->slaves[k];
  double *r = s->threadRhs.data() + static_cast<size_t>(slot) * s->rhsSlice;
  if (int rc = set_rhs(d, s, &nm, x, r)) return rc;
  if (int rc = ZOV_solveSBDNodeModel(d, s, &nm, false)) return rc;
  return nm.status == 4 ? ZQERR_SP_NODE_MODEL_UNBOUNDED : 0;
}

// Every slave at the master's point: 0 or the error of the first slave (in
// slave order) that failed; with several threads the slaves not started
// once an error is known are left alone.
int solve_all(SPData *d, SBD *s, const double *x) {
  const int n = static_cast<int>(s->slaves.size());
  const int T = std::min(s->nThreads, std::max(n, 1));
  if (T <= 1) {
    for (int k = 0; k < n; ++k) {
      const double t0 = ZQgetTic();
      const int rc = solve_slave(d, s, static_cast<size_t>(k), x, 0);
      s->totalTime[0] += ZQgetTic() - t0;
      if (rc) return rc;
    }
    return 0;
  }
  std::vector<int> codes(static_cast<size_t>(n), 0);
  std::atomic<int> failed{0};
#pragma omp parallel for schedule(static) num_threads(T)
  for (int k = 0; k < n; ++k) {
    if (failed.load()) continue;
    const int slot = omp_get_thread_num();
    const double t0 = ZQgetTic();
    const int rc = solve_slave(d, s, static_cast<size_t>(k), x, slot);
    if (rc) codes[static_cast<size_t>(k)] = rc, failed.store(1);
    s->totalTime[static_cast<size_t>(slot)] += ZQgetTic() - t0;
  }
  for (int rc : codes)
    if (rc) return rc;
  return 0;
}

// The cut of one slave into the one-cut pool: technology coefficients
// weighted by the slave's duals, right-hand side its objective plus the
// coefficients times the master's point, and the recourse estimate for an
// optimality cut.
int make_cut(SPData *d, const SBDNodeModel &nm, const double *x, int theta, SparseCutPool *cut) {
  const SPStageBlock &t = d->core.blocks[static_cast<size_t>(SPCore::block_of(nm.stage, 0))];
  const int n0 = d->core.stageCols[0];
  std::vector<double> coef(static_cast<size_t>(n0), 0.0);
  for (int e = 0; e < t.nnz; ++e)
    coef[static_cast<size_t>(t.nzCol[static_cast<size_t>(e)])] +=
        nm.dual[static_cast<size_t>(t.nzRow[static_cast<size_t>(e)])] * t.nzVal[static_cast<size_t>(e)];
  if (int rc = ZOV_resizeSparseCutPool(cut, n0 + 1, 1)) return rc;
  double rhs = nm.objValue;
  int nz = 0;
  for (int j = 0; j < n0; ++j)
    if (std::fabs(coef[static_cast<size_t>(j)]) > kTiny) {
      cut->colIndex[static_cast<size_t>(nz)] = j, cut->coef[static_cast<size_t>(nz++)] = coef[static_cast<size_t>(j)];
      rhs += coef[static_cast<size_t>(j)] * x[j];
    }
  if (theta >= 0) cut->colIndex[static_cast<size_t>(nz)] = n0 + theta, cut->coef[static_cast<size_t>(nz++)] = 1.0;
  cut->rowStart[0] = 0, cut->rowStart[1] = nz;
  cut->sense[0] = 'G', cut->rhs[0] = rhs;
  cut->child[0] = theta >= 0 ? theta : -(nm.stage);
  cut->flags[0] = theta >= 0 ? 0 : 0x1;
  cut->nCuts = 1, cut->nNonzeros = nz;
  return 0;
}

}  // namespace

int ZOV_solveSBDSlaves(SPData *d, SBD *s, int *added, double *upper) {
  *added = 0;
  if (!s->cutPool) return ZQERR_INTERNAL_ERROR;
  const double *x = s->master.primal.data();
  const int n0 = d->core.stageCols[0];
  double U = s->master.objValue;
  for (int k = 0; k < s->master.nTheta; ++k) U -= x[n0 + k];
  if (int rc = solve_all(d, s, x)) return rc;
  int err = 0;
  SparseCutPool *cut = ZOV_newSparseCutPool(n0 + 1, 1, &err);
  if (!cut) return err;
  ZOV_clearSparseCutPool(s->cutPool);
  const double tol = d->spPam->stoc_relopttol;
  int rc = 0;
  for (size_t k = 0; k < s->slaves.size() && !rc; ++k) {
    SBDNodeModel &nm = s->slaves[k];
    if (nm.status == 12) {
      U = kInf;
      continue;
    }
    int theta = -1;
    if (nm.status == 3) {
      U = kInf;
    } else {
      if (U < kInf) U += nm.objValue;
      const double th = x[n0 + static_cast<int>(k)];
      const bool due = !s->thetaActive[k] || nm.objValue > th + std::max(std::fabs(th), 1.0) * 0.25 * tol;
      if (!due) continue;
      theta = static_cast<int>(k);
    }
    rc = make_cut(d, nm, x, theta, cut);
    if (!rc) rc = ZOV_addSBDSparseCut2SparseCutPool(d, s->cutPool, cut);
  }
  ZOV_deleteSparseCutPool(&cut);
  if (rc) return rc;
  *upper = U;
  const int n = s->cutPool->nCuts;
  const int limit = d->spPam->stoc_sbd_maxcuts;
  if (limit >= 0 && s->nOptCuts + s->nFeasCuts + n > limit && n > 0) return ZQERR_SP_CUT_LIMIT_REACHED;
  *added = n;
  rc = ZOV_addSBDSparseCutPool2Model(d, s, s->cutPool);
  ZOV_clearSparseCutPool(s->cutPool);
  return rc;
}
