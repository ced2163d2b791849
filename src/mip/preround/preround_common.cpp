// Small services every presolve rounding scheme uses: tolerances from the
// model's MIP settings, integer bounds, class lookups, the one column move
// that keeps the residuals and the objective current, residuals from
// scratch and the largest row violation of a residual vector.
#include <algorithm>
#include <cmath>

#include "env/param_records.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/preround/preround.h"

// Keeps one convention for the rounding schemes: a residual is the right side minus the row's
// activity. round_residuals builds that vector from c.x, round_move updates it by differences and
// round_slack_feas reads it, so a direct write to c.x leaves it stale until it is rebuilt.
// Tolerances come from the settings only where positive; otherwise the round_tols defaults stand.
round_tols round_tols_of(const BandBPam *bb) {
  round_tols t;
  if (!bb) return t;
  if (bb->mip_zero_tol > 0) t.ztol = bb->mip_zero_tol;
  if (bb->mip_feastol > 0) t.feastol = bb->mip_feastol;
  if (bb->mip_inttol > 0) t.inttol = bb->mip_inttol;
  return t;
}

bool round_is_int(const round_ctx &c, int j) { return c.ip->intmap && c.ip->intmap[j] >= 0; }

// Column j must pass round_is_int first, because intmap[j] is used as an index here; a non-finite
// integer bound falls back to c.lb[j].
double round_int_lb(const round_ctx &c, int j) {
  const int k = c.ip->intmap[j];
  return lpd_ilb_finite(c.ip->ilb[k]) ? static_cast<double>(c.ip->ilb[k]) : c.lb[j];
}

double round_int_ub(const round_ctx &c, int j) {
  const int k = c.ip->intmap[j];
  return lpd_iub_finite(c.ip->iub[k]) ? static_cast<double>(c.ip->iub[k]) : c.ub[j];
}

int round_row_class(const lpdata *lp, int i) { return static_cast<unsigned char>(lp->rowclass[i]); }

int round_col_class(const lpdata *lp, int j) { return lp->colclass[j]; }

int round_col_len(const lpdata *lp, int j) { return lp->acol->starts[j + 1] - lp->acol->starts[j]; }

void round_move(round_ctx &c, int j, double v, double *obj) {
  const double d = v - c.x[j];
  if (d == 0.0) return;
  const lmat *A = c.lp->acol;
  // With coefficient 2, moving x[j] from 0 to 1 lowers that row's residual by 2.
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) c.resid[A->indices[p]] -= A->values[p] * d;
  if (obj) *obj += c.cost[j] * d;
  c.x[j] = v;
}

void round_residuals(const round_ctx &c, double *resid) {
  std::copy(c.rhs, c.rhs + c.m, resid);
  const lmat *A = c.lp->acol;
  for (int j = 0; j < c.n; ++j) {
    if (c.x[j] == 0.0) continue;
    for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
      resid[A->indices[p]] -= A->values[p] * c.x[j];
  }
}

double round_slack_feas(const lpdata *lp, const double *resid) {
  double worst = 0.0;
  for (int i = 0; i < lp->m; ++i) {
    const int t = lp->rowtype[i];
    const double r = resid[i];
    // An LE row with right side 4 and activity 5 has residual -1, hence violation 1; satisfied
    // inequalities give values at or below zero, which the max drops.
    const double v = t == LPD_ROW_EQ   ? std::fabs(r)
                     : t == LPD_ROW_LE ? -r
                     : t == LPD_ROW_GE ? r
                                       : 0.0;
    worst = std::max(worst, v);
  }
  return worst;
}
