// The report after the MIP solve of the chance-constrained equivalent: the
// rounded point's infeasibility and objective, indicators at 1 whose rows
// hold anyway put back to 0 (so that they count no violation), the row
// slacks kept for the chance-set information items, and one line per set
// with the scenarios that violate it and the probability level reached.
// Every scenario is read through the indicator and rows of its own
// realization, the same mapping the information items use.
#include <algorithm>
#include <cmath>
#include <new>

#include "model/model.h"
#include "model/model_access.h"
#include "stoch/chance/chance_cc.h"
#include "stoch/stoc_info.h"
#include "tarvo.h"

namespace {

int fill_slacks(SPData *d, ZQmodel *C) {
  std::vector<double> &buf = d->chance.ccSlacks;
  try {
    buf.assign(static_cast<size_t>(C->ncons), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (int rc = ZQgetMIPSlacks(C, buf.data())) {
    buf.clear();
    return rc;
  }
  return 0;
}

// Largest violation of the realization's rows with its indicator at z.
double violation(SPData *d, ZQmodel *C, const SPChanceSet &set, int first, double z, double M, double t) {
  const std::vector<double> &sl = d->chance.ccSlacks;
  std::vector<int> rows;
  if (d->core.instruction()) {
    // The list form keeps a realization's rows together, each equality row
    // followed by its negated copy.
    int len = set.nRows;
    for (int q : set.rows) len += d->model->contype[q] == 'E';
    for (int k = 0; k < len; ++k) rows.push_back(first + k);
  }
  for (size_t l = 0; l < set.rows.size() && !d->core.instruction(); ++l)
    rows.push_back(first == 0 ? (d->core.rowPos.empty() ? set.rows[l] : d->core.rowPos[static_cast<size_t>(set.rows[l])])
                              : first + static_cast<int>(l));
  int e = 0;
  for (int q : set.rows) {
    if (d->model->contype[q] != 'E' || d->core.instruction()) continue;
    rows.push_back(first > 0 ? first + set.nRows + e : d->core.numRows + set.eqBefore + e);
    ++e;
  }
  double u = 0;
  for (int k : rows) {
    if (k < 0 || k >= C->ncons) continue;
    const double s = sl[static_cast<size_t>(k)];
    if (C->contype[k] == 'L') {
      const double v = s - M * z;
      if (v < -t) u = std::max(u, std::fabs(v));
    } else if (C->contype[k] == 'G') {
      const double v = M * z + s;
      if (v > t) u = std::max(u, std::fabs(v));
    }
  }
  return u;
}

}  // namespace

int XSPGA_CalcCCPSlacks(SPData *d, ZQmodel *C, int S) {
  if (!d || !C) return ZQERR_ILLEGAL_NULL_POINTER;
  double obj = 0, infeas = 0;
  if (ZQgetRoundMIPsolution(C, nullptr, nullptr, &obj, &infeas, nullptr, 1)) obj = infeas = 0;
  sp_log(d, 1, "\nInfeasibilities at round-off: %g", infeas);
  sp_log(d, 1, "\nObjective value at round-off: %g", obj);
  double t = 0;
  if (int rc = model_get_dou_param(C, ZQ_DPARAM_SOLVER_FEASTOL, &t)) return rc;
  if (int rc = fill_slacks(d, C)) return rc;
  const double M = d->spPam->stoc_bigm;
  SPChanceSets &cs = d->chance;
  for (int i = 0; i < S; ++i)
    for (int j = 0; j < cs.numSets; ++j) {
      const SPChanceSet &set = cs.sets[static_cast<size_t>(j)];
      if (std::fabs(set.weight) > SP_CC_EPS) continue;
      int first = 0;
      const int col = sp_cc_indicator(d, j, i, &first);
      if (col < 0 || col >= C->nvars || !C->mipsol || !C->mipsol->mip_x) continue;
      const double z = C->mipsol->mip_x[col];
      if (z > 0.5 && violation(d, C, set, first, z, M, t) <= t) C->mipsol->mip_x[col] = 0;
    }
  const int rc = fill_slacks(d, C);
  if (cs.numSets == 0) return rc;
  for (int i = 0; i < cs.numSets; ++i) {
    int c = 0;
    double r = 0;
    if (ZOV_getStocCCPInfo(d, ZQ_IINFO_STOC_CC_NUM_ON, -1, i, &c)) c = 0;
    if (ZOV_getStocCCPInfo(d, ZQ_DINFO_STOC_CC_LEVEL, -1, i, &r)) r = 0;
    const double p = cs.sets[static_cast<size_t>(i)].prob;
    sp_log(d, 1, "\nCC{%d} is violated by %d scenarios (%%%.3g), p-level: %.3g, target: %.3g ...", i, c,
           S > 0 ? 100.0 * c / S : 0.0, 1 - r, 1 - p);
  }
  return rc;
}
