// Bound preprocessing of the multistart search: turns the model's bounds
// into a bounded sampling box. Optionally tightened by the MIP presolver's
// best bounds (or the global bound reduction), infinite and very large
// bounds are truncated at a bound limit, a centre point is picked, free and
// fixed variables are counted and the free variables that sit alone in one
// row are paired with their rows, so that evaluation can move them to hold
// those rows exactly.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "model/model_access.h"
#include "nlp/msw.h"
#include "tarvo.h"

namespace {

constexpr double kFixedTolFactor = 0.01;  // a range below feastol/100 counts as fixed
// At a feastol of 1e-6 the factor gives about this same floor, so just a looser tolerance widens
// the test: 1e-4 makes ranges below 1e-6 count as fixed.
constexpr double kFixedTolFloor = 1e-8;
// col_freerow mixes these codes with row indices, which are never negative: -1 is a column that is
// not free, and INT_MAX also covers a free column that occurs in no row.
constexpr int kFreeStatus = INT_MAX;  // free variable in several rows or nonlinear
constexpr int kNearLimit = -2;        // finite bound reaching the bound limit

// The global solver's bound reduction is not part of this build.
int global_bound_reduction(ZQmodel *, double *, double *) { return ZQERR_NOT_SUPPORTED; }

bool is_free(double l, double u) { return l <= -MSW_INF && u >= MSW_INF; }

// j occurs in exactly one row and only linearly.
bool single_linear(const ZQmodel *m, int j) {
  if (!m->acol_len || m->acol_len[j] != 1) return false;
  // A missing nlp_len array or a zero nonlinear count means that no column has nonlinear terms, so
  // the per-column length is read last.
  return !m->nlp_len || m->nnlp_nnz == 0 || m->nlp_len[j] == 0;
}

// Stops at the first failing call, so workers earlier in the list may already carry the new
// bounds; write_back_bounds later resets the main model from mlb and mub.
int write_bounds(MSW_env *e, const std::vector<double> &lo, const std::vector<double> &up) {
  for (ZQmodel *w : e->workers) {
    if (int rc = ZQmodifyLowerBounds(w, e->ncols, e->index.data(), lo.data())) return rc;
    if (int rc = ZQmodifyUpperBounds(w, e->ncols, e->index.data(), up.data())) return rc;
  }
  return 0;
}

// Intersects the working bounds with a tightened pair and logs the counts.
void take_tightened(MSW_env *e, const double *lo, const double *up, const char *who,
                    int *tightened) {
  int tight = 0, loose = 0;
  MSW_get_bnd_stats(e, e->mlb.data(), e->mub.data(), lo, up, &tight, &loose);
  // The lower bound can only rise and the upper only fall, so a loosened side is ignored even
  // though it affects the counts. With model bounds (0,10) and a presolver answer of (-5,8) the
  // width grows from 10 to 13 and counts as loosened, yet the working box becomes (0,8).
  for (int j = 0; j < e->ncols; ++j) {
    e->lb[j] = std::max(e->lb[j], lo[j]);
    e->ub[j] = std::min(e->ub[j], up[j]);
  }
  *tightened += tight;
  if (msw_print_level(e->model) > 0)
    ZQlogmod(e->model, 1, "\n%s presolver tightened/loosened bounds for %d/%d vars.", who, tight,
             loose);
}

// Step 3: optional tightening by the presolvers.
int tighten(MSW_env *e, std::vector<double> &scratch) {
  ZQmodel *m = e->model;
  const int n = e->ncols;
  // scratch holds four blocks of n doubles, in the order global lower, global upper, MIP lower,
  // MIP upper. The caller fills them with the model's bounds before each call.
  double *gl = scratch.data(), *gu = gl + n, *ml = gu + n, *mu = ml + n;
  int tightened = 0;
  const bool talk = msw_print_level(m) > 0;
  if (e->prepmode & MSW_PREP_BEST_GLOBAL_BND) {
    const int rc = global_bound_reduction(m, gl, gu);
    if (rc && talk)
      ZQlogmod(m, 1, "\nWarning: GOP presolver failed to tighten/loosen bounds (error: %d).", rc);
    // A presolver failure is only logged; the working bounds then stay as they were and the run
    // goes on.
    if (!rc) take_tightened(e, gl, gu, "GOP", &tightened);
  }
  if (e->nnlp_nnz == 0 && (e->prepmode & MSW_PREP_BEST_LOCAL_BND)) {
    const int rc = ZQgetBestBounds(m, ml, mu);
    if (rc && talk)
      ZQlogmod(m, 1, "\nWarning: MIP presolver failed to tighten/loosen bounds (error: %d).", rc);
    if (!rc) take_tightened(e, ml, mu, "MIP", &tightened);
  }
  // The models receive the box only if at least one range shrank by more than feastol; the
  // intersection stays in the working bounds either way.
  return tightened >= 1 ? write_bounds(e, e->lb, e->ub) : 0;
}

// With no finite bound at all, amax stays at -1e30 and cannot exceed the bound limit, so the retry
// loop in MSW_get_bounds ends.
struct Extremes {
  double rmin = MSW_INF;   // smallest range
  double amax = -MSW_INF;  // largest finite magnitude
};

// Step 4: truncation at the bound limit B and the centre point.
Extremes truncate(MSW_env *e, double B) {
  ZQmodel *m = e->model;
  const bool trunc_free = (e->prepmode & MSW_PREP_TRUNCATE_FREE) != 0;
  const double fixtol = std::max(e->feastol * kFixedTolFactor, kFixedTolFloor);
  // The counters restart here because MSW_get_bounds repeats this pass after each raise of the
  // limit.
  e->nfree = e->nfree_sb = e->nfixed = 0;
  Extremes x;
  for (int j = 0; j < e->ncols; ++j) {
    double &l = e->lb[j], &u = e->ub[j];
    const bool sj = single_linear(m, j);
    const bool lf = l > -MSW_INF, uf = u < MSW_INF;
    if (!lf && !uf) {
      // A free column alone in one linear row stays free even when truncation is on, because
      // build_free_order can pair it with that row.
      if (trunc_free && !sj) {
        l = -B;
        u = B;
        e->centre[j] = (l + u) / 2 + MSW_CENTRE_SHIFT;
      } else {
        // Bounds beyond 1e30 are brought to exactly that value, so later tests and sums see one
        // representation of infinity.
        l = -MSW_INF;
        u = MSW_INF;
        ++e->nfree;
        if (sj) ++e->nfree_sb;
        e->centre[j] = MSW_CENTRE_SHIFT;
      }
    } else if (lf && uf) {
      // Only the outer side is clipped. With B = 1000 and bounds (5000,8000) the pair becomes
      // (5000,1000); amax is then 5000, above B, and that is what makes MSW_get_bounds raise the
      // limit and start over.
      l = std::max(l, -B);
      u = std::min(u, B);
      if (std::fabs(u - l) < fixtol) ++e->nfixed;
      e->centre[j] = (l + u) / 2 + MSW_CENTRE_SHIFT;
    } else if (lf) {
      l = std::max(l, -B);
      if (trunc_free) u = std::min(u, B);
      // The centre is the lower bound plus its magnitude: 5 gives about 10, while -5 gives about
      // 0, which is still inside. The branch for a lone upper bound mirrors this, so -5 gives
      // about -10.
      e->centre[j] = l + std::fabs(l) + MSW_CENTRE_SHIFT;
    } else {
      u = std::min(u, B);
      if (trunc_free) l = std::max(l, -B);
      e->centre[j] = u - std::fabs(u) + MSW_CENTRE_SHIFT;
    }
    const double range = std::min(std::fabs(u - l), MSW_INF);
    // Ranges up to feastol are left out, so a fixed column does not set the smallest range that
    // the distance threshold is compared with.
    if (range < MSW_INF && range > e->feastol) x.rmin = std::min(x.rmin, range);
    if (std::fabs(l) < MSW_INF) x.amax = std::max(x.amax, std::fabs(l));
    if (std::fabs(u) < MSW_INF) x.amax = std::max(x.amax, std::fabs(u));
  }
  return x;
}

void finish_log(MSW_env *e) {
  ZQmodel *m = e->model;
  if (msw_print_level(m) <= 0) return;
  ZQlogmod(m, 1, "\nPreprocessing complete, free:%d (sb:%d)\n", e->nfree, e->nfree_sb);
  // True when the free columns are exactly those that are not fixed; run_phases uses the same
  // count to stop after one local search.
  if (e->nfree > 0 && e->nfree == e->ncols - e->nfixed && !(e->prepmode & MSW_PREP_TRUNCATE_FREE)) {
    ZQlogmod(m, 1,
             "\nWarning: all variables are free (have no finite bounds), multistart will perform "
             "a single run.\n");
    ZQlogmod(m, 1,
             "\nWarning: set ZQ_MSW_MODE_TRUNCATE_FREE bit in ZQ_IPARAM_NLP_MSW_PREPMODE to "
             "enable bound truncation.\n");
  }
}

}  // namespace

// Compares widths, not positions: moving (0,10) to (5,15) counts as neither tightened nor
// loosened. Either output pointer may be null.
void MSW_get_bnd_stats(const MSW_env *e, const double *olo, const double *oup, const double *nlo,
                       const double *nup, int *tightened, int *loosened) {
  int t = 0, l = 0;
  for (int j = 0; j < e->ncols; ++j) {
    const double d = (oup[j] - olo[j]) - (nup[j] - nlo[j]);
    if (d > e->feastol) ++t;
    if (d < -e->feastol) ++l;
  }
  if (tightened) *tightened = t;
  if (loosened) *loosened = l;
}

// The caller supplies nrows entries for both row arrays and nvars for col_freerow. Rows without a
// listed column come first in the order, paired with -1, and rows with exactly one listed column
// follow with that column; slots left over keep -1. *length receives the number of free columns,
// not the number of slots filled.
int build_free_order(ZQmodel *m, const double *lower, const double *upper, int *row_order,
                     int *row_freecol, int *col_freerow, int *length) {
  const int nrows = m->ncons, n = m->nvars;
  std::vector<std::vector<int>> lists;
  try {
    lists.resize(static_cast<size_t>(nrows));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < nrows; ++i) row_order[i] = row_freecol[i] = -1;
  *length = 0;
  long long pending = 0;
  for (int j = 0; j < n; ++j) {
    col_freerow[j] = -1;
    if (!is_free(lower[j], upper[j])) continue;
    const int beg = m->acol_beg[j], len = m->acol_len[j];
    col_freerow[j] = single_linear(m, j) ? m->arow[beg] : kFreeStatus;
    if (len == 1) lists[m->arow[beg]].insert(lists[m->arow[beg]].begin(), j);
    ++*length;
    pending += len;
  }
  int k = 0;
  for (int i = 0; i < nrows; ++i)
    if (lists[i].empty()) {
      row_order[k] = i;
      row_freecol[k++] = -1;
    }
  bool paired = true;
  // Columns in several rows add to pending but are never listed, so pending may not reach zero; a
  // pass that pairs nothing ends the loop instead.
  while (pending > 0 && paired && k < nrows) {
    paired = false;
    for (int i = 0; i < nrows && k < nrows; ++i) {
      if (lists[i].size() != 1) continue;
      const int v = lists[i][0];
      for (int p = m->acol_beg[v]; p < m->acol_beg[v] + m->acol_len[v]; ++p) {
        auto &l = lists[m->arow[p]];
        auto at = std::find(l.begin(), l.end(), v);
        if (at != l.end()) {
          // Removing the column empties its row's list, so the next pass cannot place the same row
          // a second time.
          l.erase(at);
          --pending;
        }
      }
      row_order[k] = i;
      row_freecol[k++] = v;
      paired = true;
    }
  }
  return 0;
}

void MSW_dbg_bnd(MSW_env *e, const char *label, double v, double lower, double upper, int j,
                 int point) {
  ZQmodel *m = e->model;
  const int level = msw_print_level(m);
  if (level <= 0) return;
  const double t = e->feastol;
  if (v < lower - t || v > upper + t)
    ZQlogmod(m, 1, "\nWarning: %s point[%d] is off-bounds at x[%d]=%g (%g,%g)", label, point, j, v,
             lower, upper);
  else if (std::fabs(std::fabs(v) - MSW_INF) < t)
    ZQlogmod(m, 1, "\nWarning: %s point[%d] is near infinity, x[%d]=%g (%g,%g)", label, point, j, v,
             lower, upper);
  else if (std::fabs(std::fabs(v) - e->bndlim) < t)
    ZQlogmod(m, 1, "\nWarning: tight bounds near infinity, j:%d, lb:%g, ub:%g", j, lower, upper);
}

int MSW_get_bounds(MSW_env *e) {
  ZQmodel *m = e->model;
  const int n = e->ncols;
  const bool talk = msw_print_level(m) > 0;
  if (talk) ZQlogmod(m, 1, "\nPreprocessing bounds");
  if (int rc = model_get_info(m, ZQ_IINFO_NUM_NLP_NONZ, &e->nnlp_nnz)) return rc;
  // This snapshot is both the start of each truncation round and what write_back_bounds restores.
  // mlb and mub must already hold n entries. The flag is raised only after the copy, so a failure
  // before it never writes back unset bounds.
  std::copy(m->lb, m->lb + n, e->mlb.begin());
  std::copy(m->ub, m->ub + n, e->mub.begin());
  e->bounds_changed = 1;
  std::vector<double> scratch;
  try {
    scratch.resize(4 * static_cast<size_t>(n));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  Extremes x;
  for (;;) {
    const double B = e->bndlim;
    // Each round starts again from the model's bounds, since a box cut at the smaller limit could
    // not grow back.
    e->lb = e->mlb;
    e->ub = e->mub;
    for (int k = 0; k < 4; ++k)
      std::copy((k % 2 ? e->mub : e->mlb).begin(), (k % 2 ? e->mub : e->mlb).end(),
                scratch.begin() + k * n);
    if (e->nrows > 0)
      if (int rc = tighten(e, scratch)) return rc;
    x = truncate(e, B);
    // With every variable fixed there is nothing to sample, so the free order and the final write
    // are skipped.
    if (e->nfixed == n) return 0;
    // The sampling box must not depend on the log: the limit is raised at
    // every print level, and only the line about it is gated.
    if (!(x.amax > B)) break;
    // The limit grows by tens until it covers amax and is then multiplied by 20: from B = 1000 and
    // amax = 5000 it goes to 10000 and then 200000, capped at 1e30.
    double nb = B;
    do nb *= 10;
    while (nb < x.amax);
    nb = std::min(MSW_INF, 20 * nb);
    e->bndlim = nb;
    if (talk) ZQlogmod(m, 1, "\nIncreasing ZQ_DPARAM_GOP_BNDLIM to %g", nb);
    if (!(nb < MSW_INF)) break;
  }
  if (e->eucdist_thres > x.rmin && talk)
    ZQlogmod(m, 1, "\n*** Warning: L(x,y) threshold (%g) exceeds smallest bound range (%g)",
             e->eucdist_thres, x.rmin);
  // Must follow the last truncation, because a column cut at the limit is no longer free.
  if (int rc = build_free_order(m, e->lb.data(), e->ub.data(), e->row_order.data(),
                                e->row_freecol.data(), e->col_freerow.data(), &e->nfreeorder))
    return rc;
  // Only columns still marked -1 change, so free columns keep their row or status. A one-sided
  // column whose open side is still 1e30 gets the mark too.
  for (int j = 0; j < n; ++j)
    if (e->col_freerow[j] == -1 && (e->lb[j] <= -e->bndlim || e->ub[j] >= e->bndlim))
      e->col_freerow[j] = kNearLimit;
  finish_log(e);
  // Without the truncation bit the cut box stays in the run record for sampling, and the local
  // solves do not receive it.
  if (e->prepmode & MSW_PREP_TRUNCATE_FREE) return write_bounds(e, e->lb, e->ub);
  return 0;
}
