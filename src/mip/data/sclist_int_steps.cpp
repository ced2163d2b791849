// Integer steps of all-integer equality rows, a branch-and-bound set-up
// step. In an equality row that holds with every column at its lower bound,
// a general integer column that leaves its lower bound must move far
// enough for the columns of the other sign to follow by whole steps; this
// gives per-column thresholds (the first value above the lower bound that
// can occur, and the last first step that can) that the branching reads,
// and the semi-continuous list's lower ratios add their own thresholds.
// The outputs are the caller's arrays; the record's bounds are untouched.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mip/data/lpdata_classify_internal.h"
#include "mip/data/sclist.h"

using lpd::col_of;

namespace {

// One side (sign) of a row: sums over finite bounds and counts.
struct side {
  double lo_sum = 0, up_sum = 0;      // sum |a| lb, sum |a| ub (finite ones)
  double amin = 1e300, amax = 0;      // smallest and largest |a|
  int cnt = 0, nbin = 0, nfinub = 0;  // entries, binaries, finite upper bounds
};

struct row_sides {
  side pos, neg;
  double h = 0;       // rhs net of fixed columns
  bool usable = true; // all integer with finite lower bounds
};

row_sides read_row(const lpdata *lp, const ipdata *ip, const double *rhs, const int *ilb,
                   const int *iub, const int *active, int i) {
  row_sides s;
  s.h = rhs[i];
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (a == 0.0 || (active && active[j] < 0)) continue;
    const int k = ip->intmap[j];
    if (k < 0) return s.usable = false, s;
    if (ilb[k] == iub[k]) {
      s.h -= a * ilb[k];
      continue;
    }
    if (!lpd_ilb_finite(ilb[k])) s.usable = false;
    side &d = a > 0 ? s.pos : s.neg;
    const double aa = std::fabs(a);
    ++d.cnt, d.amin = std::min(d.amin, aa), d.amax = std::max(d.amax, aa);
    d.nbin += ilb[k] == 0 && iub[k] == 1;
    if (lpd_ilb_finite(ilb[k])) d.lo_sum += aa * ilb[k];
    if (lpd_iub_finite(iub[k])) d.up_sum += aa * iub[k], ++d.nfinub;
  }
  return s;
}

// Thresholds of one side's columns (sign +1 or -1); true when every entry
// of that side got a positive first step.
bool side_steps(const lpdata *lp, const ipdata *ip, int i, int sign, double U, double V,
                double tau, int *ilb, int *iub, const int *active, bool *moved) {
  bool all = true;
  for (int p = lpd::row_beg(lp, i); p < lpd::row_end(lp, i); ++p) {
    const int j = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p] * sign;
    if (a <= 0.0 || (active && active[j] < 0)) continue;
    const int k = ip->intmap[j];
    const int lo = ilb[k], up = iub ? iub[k] : ip->iub[k];
    if (lo == up) continue;
    if (static_cast<double>(up) - lo < 2) {
      all = false;
      continue;
    }
    const double lambda = ((static_cast<double>(up) - lo) * a + U) / a - tau;
    const double O = std::ceil(lambda);
    if (O > 0 && lo + O > ilb[k]) ilb[k] = static_cast<int>(lo + O), *moved = true;
    if (O <= 0) all = false;
    if (iub) {
      const double w = V / a;
      double R = std::trunc(0.5 + w);
      if (w - tau > R) R += 1;
      if (lo + R < iub[k]) iub[k] = static_cast<int>(lo + R), *moved = true;
    }
  }
  return all;
}

}  // namespace

int lpdata_int_SC_lj(lpdata *lp, const ipdata *ip, const double *rhs, const SClist *list,
                     int *ilb, int *iub, double tol, int *rowmarks, const int *active) {
  if (ip->nint > 0) {
    std::memcpy(ilb, ip->ilb, sizeof(int) * ip->nint);
    if (iub) std::memcpy(iub, ip->iub, sizeof(int) * ip->nint);
  }
  for (int i = 0; i < lp->m; ++i) rowmarks[i] = 0;
  if (ip->nint == 0 || !lp->arow) return 0;
  if (!rhs) rhs = lp->rhs;
  if (!rhs) return 0;
  const int *cur_ub = iub ? iub : ip->iub;
  bool moved = false;
  const double tau = std::max(1e-5, tol);
  for (int i = 0; i < lp->m; ++i) {
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    if (lp->rowtype[i] != LPD_ROW_EQ || (lp->rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) ||
        (cls != 25 && cls != 36))
      continue;
    const row_sides s = read_row(lp, ip, rhs, ilb, cur_ub, active, i);
    const side &P = s.pos, &N = s.neg;
    if (!s.usable || P.cnt == 0 || N.cnt == 0 ||
        std::fabs(s.h - P.lo_sum + N.lo_sum) > tol)
      continue;
    if (P.cnt != P.nbin && P.nfinub == P.cnt) {
      const double U = P.lo_sum - P.up_sum + N.amin, V = N.amax + N.lo_sum + s.h - P.lo_sum;
      if (side_steps(lp, ip, i, 1, U, V, tau, ilb, iub, active, &moved)) rowmarks[i] |= 2;
    }
    if (N.cnt != N.nbin && N.nfinub == N.cnt) {
      const double e = N.lo_sum - N.up_sum + P.amin, c = P.lo_sum + P.amax - s.h - N.lo_sum;
      if (side_steps(lp, ip, i, -1, e, c, tau, ilb, iub, active, &moved)) rowmarks[i] |= 4;
    }
  }
  if (moved && list)
    for (int t = 0; t < list->count; ++t) {
      const int x = list->entries[t].xcol, k = ip->intmap[x];
      const double r = std::trunc(list->entries[t].ratio);
      if (k >= 0 && r > ilb[k]) ilb[k] = static_cast<int>(r);
    }
  return moved ? 1 : 0;
}
