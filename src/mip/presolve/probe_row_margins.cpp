// Row margins of the probing pass and the row test that reads them. Before
// its sweeps the pass computes, for every row, how far the row's sums
// must move before the row can tighten a bound of one of its columns:
// mindrop, the least fall of rhsmin (rhs minus the minimum activity) below
// which some column c's swing |a_c|(ub_c - lb_c) no longer fits, and
// maxrise, the same on the maximum side. A side of a probe moves the sums
// of the probed column's rows; a row whose sums moved by less than its
// margin cannot imply anything new, so its implied-bound scan is skipped
// (its infeasibility test is not). Skipping a scan only loses
// implications, never admits a wrong one, so margins that went stale
// during the pass (rows rewritten by lifting) cost strength, not
// soundness.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"

namespace {

// "No column of the row can be tightened from this side."
constexpr double kNoMargin = 1e30;

// Column c's term in row i (coefficient a): which of its bounds are finite.
struct term_bounds {
  bool lo, up;
  double w;  // a (ub - lb) when both are finite
};
term_bounds bounds_of(const predata *pd, int c, double a) {
  const bool lo = mipred::lo_fin(pd, c), up = mipred::up_fin(pd, c);
  return {lo, up, lo && up ? a * (pd->ub[c] - pd->lb[c]) : 0.0};
}

// Whether row i's minimum (or maximum) activity is finite once column c's
// term (coefficient a, bounds b) is left out.
bool min_fin_without(const lpdata *lp, int i, double a, const term_bounds &b) {
  const bool c_fin = a > 0 ? b.lo : b.up;
  return lp->row_nmin[i] + (c_fin ? 0 : 1) == lp->row_nnz[i];
}
bool max_fin_without(const lpdata *lp, int i, double a, const term_bounds &b) {
  const bool c_fin = a > 0 ? b.up : b.lo;
  return lp->row_nmax[i] + (c_fin ? 0 : 1) == lp->row_nnz[i];
}

// The margins of one row, its sums set up again first when unsafe.
void row_margins(predata *pd, int i, double *maxrise, double *mindrop) {
  lpdata *lp = pd->lp;
  *maxrise = *mindrop = kNoMargin;
  if (!mipred::row_live(lp, i) || mipred::row_nl(lp, i)) return;
  if (lp->rowflags[i] & ROWF_UNSAFE) mipred::refresh_row(pd, i);
  const bool min_fin = lp->row_nmin[i] == lp->row_nnz[i];
  const bool max_fin = lp->row_nmax[i] == lp->row_nnz[i];
  const double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
  const lmat *ar = lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int c = ar->indices[p];
    const double a = ar->values[p];
    if (a == 0.0 || c < 0 || pd->colcnt[c] < 0 || pd->lb[c] == pd->ub[c]) continue;
    const term_bounds b = bounds_of(pd, c, a);
    // An infinite bound of c that the row could make finite: no margin on
    // the side that would give it (the maximum side gives a positive
    // column's lower bound, the minimum side its upper bound; the other
    // way round for a negative one).
    const bool min_gives_lo = a < 0;
    if (!b.lo && (min_gives_lo ? min_fin_without(lp, i, a, b) : max_fin_without(lp, i, a, b))) {
      (min_gives_lo ? *mindrop : *maxrise) = 0.0;
      continue;
    }
    if (!b.up && (min_gives_lo ? max_fin_without(lp, i, a, b) : min_fin_without(lp, i, a, b))) {
      (min_gives_lo ? *maxrise : *mindrop) = 0.0;
      continue;
    }
    if (!b.lo || !b.up) continue;
    const double w = std::fabs(b.w);
    if (min_fin) *mindrop = std::min(*mindrop, std::max(rmin - w, 0.0));
    if (max_fin) *maxrise = std::min(*maxrise, std::max(-w - rmax, 0.0));
  }
}

}  // namespace

void setup_chg_rb(predata *pd, probe_scratch *s) {
  const lpdata *lp = pd->lp;
  const size_t m = static_cast<size_t>(lp->m);
  // Every entry is written below.
  scratch_size(s->maxrise, m), scratch_size(s->mindrop, m);
  scratch_size(s->minres0, m), scratch_size(s->maxres0, m);
  scratch_size(s->nmin0, m), scratch_size(s->nmax0, m);
  for (int i = 0; i < lp->m; ++i) {
    row_margins(pd, i, &s->maxrise[i], &s->mindrop[i]);
    s->minres0[i] = lp->row_minres[i], s->maxres0[i] = lp->row_maxres[i];
    s->nmin0[i] = lp->row_nmin[i], s->nmax0[i] = lp->row_nmax[i];
  }
}

bool probe_row_examined(const predata *pd, const probe_scratch *s, int i, double a, int j) {
  if (static_cast<size_t>(i) >= s->mindrop.size()) return true;  // no margins: examine every row
  const lpdata *lp = pd->lp;
  const int nnz = lp->row_nnz[i], type = lp->rowtype[i];
  const double jmin = a > 0 ? a * pd->lb[j] : a * pd->ub[j];
  const double jmax = a > 0 ? a * pd->ub[j] : a * pd->lb[j];
  // The minimum side bounds columns of L and E rows, the maximum side those
  // of G and E rows; a side with one infinite term can still bound that
  // term's column, and a finite-term count that changed since the margins
  // were taken makes them meaningless.
  if (type != LPD_ROW_GE && lp->row_nmin[i] >= nnz - 1) {
    const double drop = s->minres0[i] - lp->row_minres[i];
    if (lp->row_nmin[i] != s->nmin0[i] || jmin >= lp->row_minres[i] || drop >= s->mindrop[i])
      return true;
  }
  if (type != LPD_ROW_LE && lp->row_nmax[i] >= nnz - 1) {
    const double rise = lp->row_maxres[i] - s->maxres0[i];
    if (lp->row_nmax[i] != s->nmax0[i] || lp->row_maxres[i] >= jmax || rise >= s->maxrise[i])
      return true;
  }
  return false;
}
