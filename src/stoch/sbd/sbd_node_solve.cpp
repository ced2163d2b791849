// Solve of one SBD node program. The master is solved as a mixed-integer
// program when it has integer columns; a slave is continuous. An infeasible
// slave is cast into its feasibility form (a pair of violation columns per
// row, the total violation minimised) and solved again, so that its duals
// give the master a feasibility cut; the form is removed afterwards.
#include <algorithm>
#include <atomic>

#include "model/model_access.h"
#include "stoch/sbd/sbd.h"
#include "tarvo.h"

namespace {

int cast_feasibility(SBDNodeModel *nm) {
  ZQmodel *z = nm->zqmodel;
  const int n = nm->nCore, r = nm->mCore;
  if (r == 0) return 0;
  std::vector<int> beg(static_cast<size_t>(2 * r) + 1), rows(static_cast<size_t>(2 * r));
  std::vector<double> vals(static_cast<size_t>(2 * r)), one(static_cast<size_t>(2 * r), 1.0);
  for (int k = 0; k < 2 * r; ++k)
    beg[static_cast<size_t>(k)] = k, rows[static_cast<size_t>(k)] = k % r, vals[static_cast<size_t>(k)] = k < r ? 1.0 : -1.0;
  beg[static_cast<size_t>(2 * r)] = 2 * r;
  nm->savedObj.assign(static_cast<size_t>(n), 0);
  if (n > 0)
    if (int rc = ZQgetLPData(z, nullptr, nullptr, nm->savedObj.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr))
      return rc;
  if (int rc = ZQaddVariables(z, 2 * r, nullptr, nullptr, beg.data(), nullptr, vals.data(), rows.data(), one.data(),
                              nullptr, nullptr))
    return rc;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  std::vector<double> zero(static_cast<size_t>(n), 0.0);
  if (n > 0)
    if (int rc = ZQmodifyObjective(z, n, idx.data(), zero.data())) return rc;
  nm->feasForm = true;
  return 0;
}

int leave_feasibility(SBDNodeModel *nm) {
  if (!nm->feasForm) return 0;
  ZQmodel *z = nm->zqmodel;
  const int n = nm->nCore, r = nm->mCore;
  std::vector<int> fc(static_cast<size_t>(2 * r));
  for (int k = 0; k < 2 * r; ++k) fc[static_cast<size_t>(k)] = n + k;
  nm->feasForm = false;
  if (int rc = ZQdeleteVariables(z, 2 * r, fc.data())) return rc;
  std::vector<int> idx(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) idx[static_cast<size_t>(j)] = j;
  return n > 0 ? ZQmodifyObjective(z, n, idx.data(), nm->savedObj.data()) : 0;
}

// One solve: the model status and the iteration counts.
int solve(SPData *d, SBDNodeModel *nm, bool mip, int *st) {
  ZQmodel *z = nm->zqmodel;
  int rc = 0, it[2] = {0, 0};
  *st = ZQ_STATUS_UNKNOWN;
  if (mip) {
    rc = ZQsolveMIP(z, st);
    std::atomic_ref<int>(d->info.mipCount).fetch_add(1);
    model_get_info(z, ZQ_IINFO_MIP_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_MIP_BAR_ITER, &it[1]);
  } else {
    rc = ZQoptimize(z, d->spPam->stoc_reopt, st);
    std::atomic_ref<int>(d->info.lpCount).fetch_add(1);
    model_get_info(z, ZQ_IINFO_SIM_ITER, &it[0]), model_get_info(z, ZQ_IINFO_BAR_ITER, &it[1]);
  }
  // Slaves are solved on several threads at once.
  std::atomic_ref<int>(d->info.simIter).fetch_add(it[0]);
  std::atomic_ref<int>(d->info.barIter).fetch_add(it[1]);
  return rc;
}

int save(SBDNodeModel *nm, bool mip) {
  ZQmodel *z = nm->zqmodel;
  int cols = 0, rows = 0;
  model_get_info(z, ZQ_IINFO_NUM_VARS, &cols), model_get_info(z, ZQ_IINFO_NUM_CONS, &rows);
  nm->primal.assign(static_cast<size_t>(cols), 0), nm->dual.assign(static_cast<size_t>(rows), 0);
  if (mip) {
    if (int rc = ZQgetMIPPrimalSolution(z, nm->primal.data())) return rc;
    return model_get_info(z, ZQ_DINFO_MIP_OBJ, &nm->objValue);
  }
  if (int rc = ZQgetPrimalSolution(z, nm->primal.data())) return rc;
  if (int rc = ZQgetDualSolution(z, nm->dual.data())) return rc;
  return model_get_info(z, ZQ_DINFO_POBJ, &nm->objValue);
}

// The k best integer solutions of a master solved free (no candidate
// fixed) become candidates; the model keeps its rows and solution.
void collect_candidates(SPData *d, SBD *s, SBDNodeModel *nm) {
  const int k = d->spPam->stoc_sbd_numcandid;
  if (!s || !s->cands || s->candLoaded || k <= 0 || nm->stage != 0) return;
  ZQgetKBestMIPSols(nm->zqmodel, nullptr, ZOV_cbackSBDNextMIP, s, k);
}

}  // namespace

int ZOV_solveSBDNodeModel(SPData *d, SBD *s, SBDNodeModel *nm, bool mip) {
  nm->status = 12;
  int st = 0;
  if (int rc = solve(d, nm, mip, &st)) {
    if (rc != ZQERR_ITER_LIMIT && rc != ZQERR_NUMERIC_INSTABILITY) return rc;
    // One retry with the primal simplex from scratch.
    if (solve(d, nm, mip, &st)) return 0;
  }
  if (st == 1 || st == 2 || (mip && st == 8)) {
    nm->status = 0;
    if (int rc = save(nm, mip)) return rc;
    if (mip) collect_candidates(d, s, nm);
    return 0;
  }
  if (st == 4) return nm->status = 4, 0;
  if (st != 3 || mip || nm->stage == 0) return 0;
  // Infeasible slave: the feasibility form gives the cut, and its own
  // status is checked before its duals are used.
  if (int rc = cast_feasibility(nm)) return rc;
  int fs = 0;
  int rc = solve(d, nm, false, &fs);
  if (!rc && (fs == 1 || fs == 2)) {
    rc = save(nm, false);
    if (!rc) nm->status = 3;
  }
  const int lr = leave_feasibility(nm);
  return rc ? rc : lr;
}
