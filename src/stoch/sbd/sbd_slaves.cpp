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
// master changes. An unbounded master is followed along its ray: each
// slave is solved in its recession cone, and either the whole model falls
// along the ray (unbounded) or the cone duals give cuts that bound it.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <omp.h>

#include "model/model_access.h"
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

namespace {

// A slave along the master's ray r: the right-hand side -T r, every finite
// bound 0 (its recession cone). 0 and the node status of the solve (0
// optimal, 3 infeasible with the phase-one duals, 4 unbounded, 12 none);
// the program's own bounds are put back.
int solve_cone(SPData *d, SBD *s, SBDNodeModel &nm, const std::vector<double> &r) {
  const SPCore &c = d->core;
  const int k = nm.stage, n = nm.nCore, m = nm.mCore;
  const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const SPStageBlock &t = c.blocks[static_cast<size_t>(SPCore::block_of(k, 0))];
  std::vector<double> rhs(static_cast<size_t>(m) + 1, 0.0), lo(static_cast<size_t>(n) + 1), up(static_cast<size_t>(n) + 1);
  for (int e = 0; e < t.nnz; ++e)
    rhs[static_cast<size_t>(t.nzRow[static_cast<size_t>(e)])] -=
        t.nzVal[static_cast<size_t>(e)] * r[static_cast<size_t>(t.nzCol[static_cast<size_t>(e)])];
  std::vector<int> idx(static_cast<size_t>(n) + 1);
  for (int j = 0; j < n; ++j) {
    idx[static_cast<size_t>(j)] = j;
    lo[static_cast<size_t>(j)] = diag.lower[static_cast<size_t>(j)] > -kInf ? 0.0 : -kInf;
    up[static_cast<size_t>(j)] = diag.upper[static_cast<size_t>(j)] < kInf ? 0.0 : kInf;
  }
  int rc = m > 0 ? ZQmodifyRHS(nm.zqmodel, m, s->rowList.data(), rhs.data()) : 0;
  if (!rc && n > 0) rc = ZQmodifyLowerBounds(nm.zqmodel, n, idx.data(), lo.data());
  if (!rc && n > 0) rc = ZQmodifyUpperBounds(nm.zqmodel, n, idx.data(), up.data());
  if (!rc) rc = ZOV_solveSBDNodeModel(d, s, &nm, false);
  int back = 0;
  if (n > 0) {
    back = ZQmodifyLowerBounds(nm.zqmodel, n, idx.data(), diag.lower.data());
    if (!back) back = ZQmodifyUpperBounds(nm.zqmodel, n, idx.data(), diag.upper.data());
  }
  return rc ? rc : back;
}

// The cut of a slave's cone duals, valid at every master point: the
// constant is the duals' value at the slave's own right-hand side and
// bounds (pi b plus each reduced cost times the bound it sits at), so the
// cut reads pi T x (+ theta) >= that constant. False when a reduced cost
// points at an infinite bound (no valid constant).
bool cone_cut(SPData *d, const SBDNodeModel &nm, bool feasibility, int theta, SparseCutPool *cut) {
  const SPCore &c = d->core;
  const int k = nm.stage, n = nm.nCore, m = nm.mCore, n0 = c.stageCols[0];
  const SPStageBlock &diag = c.blocks[static_cast<size_t>(SPCore::block_of(k, k))];
  const SPStageBlock &t = c.blocks[static_cast<size_t>(SPCore::block_of(k, 0))];
  const double tol = 1e-9;
  double C = 0;
  for (int i = 0; i < m; ++i) C += nm.dual[static_cast<size_t>(i)] * diag.rhs[static_cast<size_t>(i)];
  for (int j = 0; j < n; ++j) {
    double dj = feasibility ? 0.0 : c.objSense * diag.cost[static_cast<size_t>(j)];
    for (int e = diag.colBeg[static_cast<size_t>(j)]; e < diag.colBeg[static_cast<size_t>(j) + 1]; ++e)
      dj -= nm.dual[static_cast<size_t>(diag.nzRow[static_cast<size_t>(e)])] * diag.nzVal[static_cast<size_t>(e)];
    if (std::fabs(dj) <= tol) continue;
    const double bound = dj > 0 ? diag.lower[static_cast<size_t>(j)] : diag.upper[static_cast<size_t>(j)];
    if (std::fabs(bound) >= kInf) return false;
    C += dj * bound;
  }
  std::vector<double> coef(static_cast<size_t>(n0), 0.0);
  for (int e = 0; e < t.nnz; ++e)
    coef[static_cast<size_t>(t.nzCol[static_cast<size_t>(e)])] +=
        nm.dual[static_cast<size_t>(t.nzRow[static_cast<size_t>(e)])] * t.nzVal[static_cast<size_t>(e)];
  if (ZOV_resizeSparseCutPool(cut, n0 + 1, 1)) return false;
  int nz = 0;
  for (int j = 0; j < n0; ++j)
    if (std::fabs(coef[static_cast<size_t>(j)]) > kTiny)
      cut->colIndex[static_cast<size_t>(nz)] = j, cut->coef[static_cast<size_t>(nz++)] = coef[static_cast<size_t>(j)];
  if (theta >= 0) cut->colIndex[static_cast<size_t>(nz)] = n0 + theta, cut->coef[static_cast<size_t>(nz++)] = 1.0;
  cut->rowStart[0] = 0, cut->rowStart[1] = nz;
  cut->sense[0] = 'G', cut->rhs[0] = C;
  cut->child[0] = theta >= 0 ? theta : -(nm.stage);
  cut->flags[0] = theta >= 0 ? 0x20 : 0x21;
  cut->nCuts = 1, cut->nNonzeros = nz;
  return true;
}

// An improving direction of the unbounded master: the program with every
// right-hand side 0, each finite bound 0 and each infinite one 1 in size,
// minimised; a negative optimum gives the direction. 2009 when there is
// none.
int master_ray(ZQmodel *z, int cols, int rows, std::vector<double> &r) {
  std::vector<double> lb(static_cast<size_t>(cols) + 1), ub(static_cast<size_t>(cols) + 1);
  if (int rc = ZQgetLPData(z, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, lb.data(),
                           ub.data()))
    return rc;
  int rc = 0;
  ZQmodel *q = ZQcopyModel(z, &rc);
  if (!q) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  std::vector<int> ri(static_cast<size_t>(rows) + 1), ci(static_cast<size_t>(cols) + 1);
  std::vector<double> zero(static_cast<size_t>(rows) + 1, 0.0);
  for (int i = 0; i < rows; ++i) ri[static_cast<size_t>(i)] = i;
  for (int j = 0; j < cols; ++j) {
    ci[static_cast<size_t>(j)] = j;
    lb[static_cast<size_t>(j)] = lb[static_cast<size_t>(j)] > -kInf ? 0.0 : -1.0;
    ub[static_cast<size_t>(j)] = ub[static_cast<size_t>(j)] < kInf ? 0.0 : 1.0;
  }
  if (rows > 0) rc = ZQmodifyRHS(q, rows, ri.data(), zero.data());
  if (!rc && cols > 0) rc = ZQmodifyLowerBounds(q, cols, ci.data(), lb.data());
  if (!rc && cols > 0) rc = ZQmodifyUpperBounds(q, cols, ci.data(), ub.data());
  int st = 0;
  double slope = 0;
  if (!rc) rc = ZQoptimize(q, ZQ_METHOD_FREE, &st);
  if (!rc && (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL)) rc = model_get_info(q, ZQ_DINFO_POBJ, &slope);
  if (!rc && (st == ZQ_STATUS_OPTIMAL || st == ZQ_STATUS_BASIC_OPTIMAL) && slope < -1e-9)
    rc = ZQgetPrimalSolution(q, r.data());
  else if (!rc)
    rc = ZQERR_INFO_NOT_AVAILABLE;
  ZQdeleteModel(&q);
  return rc;
}

}  // namespace

int ZOV_solveSBDSlavesByUnb(SPData *d, SBD *s, int *added, bool *unbounded) {
  *added = 0, *unbounded = false;
  if (!s->cutPool) return ZQERR_INTERNAL_ERROR;
  ZQmodel *z = s->master.zqmodel;
  int cols = 0, rows = 0;
  model_get_info(z, ZQ_IINFO_NUM_VARS, &cols), model_get_info(z, ZQ_IINFO_NUM_CONS, &rows);
  std::vector<double> r(static_cast<size_t>(cols) + 1, 0.0);
  // Without an improving direction the master's verdict stands.
  if (int rc = master_ray(z, cols, rows, r)) return rc == ZQERR_INFO_NOT_AVAILABLE ? (*unbounded = true, 0) : rc;
  // The ray's cost in the master: its stage-0 costs and estimates.
  std::vector<double> cost(static_cast<size_t>(cols) + 1, 0.0);
  if (int rc = ZQgetLPData(z, nullptr, nullptr, cost.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr))
    return rc;
  // The model's cost along the ray: the stage-0 part here, each slave's
  // cone optimum below (the estimates are the master's, not costs).
  double slope = 0;
  for (int j = 0; j < s->master.nCore; ++j) slope += cost[static_cast<size_t>(j)] * r[static_cast<size_t>(j)];
  int err = 0;
  SparseCutPool *cut = ZOV_newSparseCutPool(d->core.stageCols[0] + 1, 1, &err);
  if (!cut) return err;
  ZOV_clearSparseCutPool(s->cutPool);
  int rc = 0;
  bool recedes = true;  // every slave follows the ray at a finite cost
  for (size_t k = 0; k < s->slaves.size() && !rc; ++k) {
    SBDNodeModel &nm = s->slaves[k];
    rc = solve_cone(d, s, nm, r);
    if (rc) break;
    if (nm.status == 4) continue;  // the slave's cost falls without end along the ray
    if (nm.status == 12) {
      recedes = false;
      continue;
    }
    const bool feasibility = nm.status == 3;
    if (feasibility) recedes = false;
    else slope += nm.objValue;
    if (cone_cut(d, nm, feasibility, feasibility ? -1 : static_cast<int>(k), cut))
      rc = ZOV_addSBDSparseCut2SparseCutPool(d, s->cutPool, cut);
  }
  ZOV_deleteSparseCutPool(&cut);
  if (rc) return rc;
  // Every slave follows the ray and the whole cost falls along it.
  const bool anyUnbounded = std::any_of(s->slaves.begin(), s->slaves.end(), [](const SBDNodeModel &m) { return m.status == 4; });
  if (recedes && (anyUnbounded || slope < -1e-9)) {
    // The model is unbounded when it has a point: the slaves at the
    // master's last point either all take it, or the infeasible ones cut.
    ZOV_clearSparseCutPool(s->cutPool);
    s->master.primal.assign(static_cast<size_t>(cols) + 1, 0.0);
    const bool point = ZQgetPrimalSolution(z, s->master.primal.data()) == 0;
    s->master.primal.resize(static_cast<size_t>(cols));
    if (!point) return *unbounded = true, 0;
    double U = kInf;
    if (int rc2 = ZOV_solveSBDSlaves(d, s, added, &U)) return rc2;
    const bool infeasible = std::any_of(s->slaves.begin(), s->slaves.end(), [](const SBDNodeModel &m) { return m.status == 3; });
    *unbounded = !infeasible || *added == 0;
    return 0;
  }
  const int n = s->cutPool->nCuts;
  const int limit = d->spPam->stoc_sbd_maxcuts;
  if (limit >= 0 && s->nOptCuts + s->nFeasCuts + n > limit && n > 0) return ZQERR_SP_CUT_LIMIT_REACHED;
  *added = n;
  rc = ZOV_addSBDSparseCutPool2Model(d, s, s->cutPool);
  ZOV_clearSparseCutPool(s->cutPool);
  return rc;
}
