// Bound tightening of integer columns from row activity bounds: the implied
// bounds are rounded inward with a tolerance (a lower bound of 2.00005 stays
// 2, one of 2.0002 becomes 3) and applied to the integer bounds, the
// activity record, and on request the caller's real bounds and the model.
// One entry tightens one column, the other sweeps the integer list.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_tighten_internal.h"
#include "tarvo.h"

namespace {

// Where an applied integer bound also goes.
struct ip_sink {
  ZQmodel *model;  // the model, or null
  double *lb, *ub; // the caller's real bounds, or null
  bool write_back; // store into lb/ub
};

void apply_lower(lpdata *lp, int j, int k, int *ilb, int v, const ip_sink &s) {
  lpdata_update_row_lbound(lp, j, ilb[k], v);
  const double d = v;
  if (s.model) ZQmodifyLowerBounds(s.model, 1, &j, &d);
  if (s.write_back && s.lb) s.lb[j] = d;
  ilb[k] = v;
}

void apply_upper(lpdata *lp, int j, int k, int *iub, int v, const ip_sink &s) {
  lpdata_update_row_ubound(lp, j, iub[k], v);
  const double d = v;
  if (s.model) ZQmodifyUpperBounds(s.model, 1, &j, &d);
  if (s.write_back && s.ub) s.ub[j] = d;
  iub[k] = v;
}

// The integer column j (k its integer index) as the candidate rules read it.
lpd::tig_col int_col(int j, int k, const int *ilb, const int *iub, double tol) {
  const bool fl = lpd_ilb_finite(ilb[k]), fu = lpd_iub_finite(iub[k]);
  return {j, fl ? ilb[k] : -LPD_INF, fu ? iub[k] : LPD_INF, fl, fu, true, tol};
}

// One integer column: -1 infeasible, else [changed] + [fixed by lower] +
// [fixed by upper].
// A sweep passes its memo of quiet rows (the column's rows forgotten here
// once it is not quiet) and known_loud when it already found the column not
// quiet and, for a 0/1 column, not settled.
int tighten_int_column(const lpd::tig_ctx &c, int j, double tol, int *ilb, int *iub,
                       const ip_sink &s, lpd::quiet_memo *memo = nullptr,
                       bool known_loud = false) {
  lpdata *lp = c.lp;
  const int k = c.intmap[j];
  if (ilb[k] == iub[k]) return 0;
  const lpd::tig_col col = int_col(j, k, ilb, iub, tol);
  const bool fl = col.fl, fu = col.fu;
  const double l = col.l, u = col.u;
  // Most columns of a sweep imply nothing new; a cheap look at their sources
  // spares the candidate search. A column that is not quiet may set its rows
  // up again or move their bounds, so the sweep's memo forgets them.
  if (!known_loud && lpd::column_quiet(c, col)) return 0;
  // Most 0/1 columns that are not quiet sit in rows that hold them at
  // exactly 0 or 1 (partitioning rows): their search offers nothing new and
  // sets nothing up, so the step ends here, and the memo's answers (its rows
  // unchanged) stand.
  if (!known_loud && l == 0.0 && u == 1.0 && lpd::column_settled_01(c, col)) return 0;
  // Most of the other columns' searches find candidates that keep to the
  // bounds (a row that holds the column exactly at a bound): such a step
  // would change nothing, the memo's rows included.
  if (lpd::column_bounds_hold(c, col)) return 0;
  if (memo) memo->forget_column(lp->acol, j);
  lpdata_implied r;
  lpd::find_imply_bounds(c, col, &r);
  lpd::recal_new_bounds(c, col, &r);
  const double eps = std::max(10 * tol, 1e-4);
  bool new_lo = false, new_up = false;
  double lo = l, up = u;
  if (r.has_lb) {
    const double v = std::ceil((fl ? std::max(r.nlb, l) : r.nlb) - eps);
    if (v > LPD_IINF_LO) lo = v, new_lo = true;
  }
  if (r.has_ub) {
    const double v = std::floor((fu ? std::min(r.nub, u) : r.nub) + eps);
    if (v < LPD_IINF_UP) up = v, new_up = true;
  }
  const bool lo_known = new_lo || fl, up_known = new_up || fu;
  if (lo_known && up_known && up < lo) return -1;
  int res = 0;
  bool changed = false;
  if (new_lo && (!fl || lo > ilb[k])) {
    apply_lower(lp, j, k, ilb, static_cast<int>(lo), s);
    changed = true;
    res += ilb[k] == iub[k];
  }
  if (new_up && (!fu || up < iub[k])) {
    apply_upper(lp, j, k, iub, static_cast<int>(up), s);
    changed = true;
    res += ilb[k] == iub[k];
  }
  return res + (changed ? 1 : 0);
}

}  // namespace

int lpdata_ip_tighing_j(int j, lpdata *lp, ZQmodel *model, int with_obj, const int *intmap,
                        double tol, double A, double B, int *ilb, int *iub, const double *rhs,
                        double *lb, double *ub, const int *mask, int write_back) {
  if (!lp->acol || !lp->row_nnz || !intmap || intmap[j] < 0 || (mask && mask[j] < 0)) return 0;
  // Without arrays of the caller the record's own copies serve.
  const double *rlb = lb ? lb : lp->lb, *rub = ub ? ub : lp->ub;
  if (!rhs) rhs = lp->rhs;
  if (!rlb || !rub || !rhs) return 0;
  const lpd::tig_ctx c{lp, rlb, rub, rhs, intmap, ilb, iub, mask, A, B, with_obj};
  return tighten_int_column(c, j, tol, ilb, iub, {model, lb, ub, write_back != 0});
}

int lpdata_ip_tighing(lpdata *lp, ZQmodel *model, int nint, int with_obj, const int *intlist,
                      double tol, double A, double B, const int *intmap, int *ilb, int *iub,
                      const double *rhs, double *lb, double *ub, double *work, const int *mask1,
                      const int *mask2, int *fixed, int write_back, int to_model) {
  if (fixed) *fixed = 0;
  if (!lp->acol || !lp->row_nnz || !intmap) return 0;
  const int n = lp->n, m = lp->m;
  if (!lb || !ub || !rhs) {
    ZQmodel *src = model ? model : lp->model;
    const bool all = !lb || !ub;
    if (!src ||
        ZQgetLPData(src, nullptr, nullptr, nullptr, work, nullptr, nullptr, nullptr, nullptr,
                    nullptr, all ? work + m : nullptr, all ? work + m + n : nullptr))
      return 0;
    rhs = work;
    if (all) lb = work + m, ub = work + m + n;
  }
  const lpd::tig_ctx c{lp, lb, ub, rhs, intmap, ilb, iub, mask1, A, B, with_obj};
  const ip_sink s{to_model ? model : nullptr, lb, ub, write_back != 0};
  // The sweeps of a thread share one memo record (reset for every sweep), so
  // that a sweep allocates nothing once the rows fit; a sweep started while
  // another holds it (none does today) takes a record of its own.
  static thread_local lpd::quiet_memo shared;
  static thread_local bool shared_busy = false;
  lpd::quiet_memo own;
  const bool borrow = !shared_busy;
  lpd::quiet_memo &memo = borrow ? shared : own;
  struct release {
    bool on;
    ~release() {
      if (on) shared_busy = false;
    }
  } held{borrow};
  if (borrow) shared_busy = true;
  memo.reset(m);
  const lpd::cost_view cost(lp);
  // The quiet look's arrays, taken again after every full step of a column.
  lpd::quiet_view view = lpd::quiet_view_of(c, memo);
  lpd::look_odds &odds = memo.odds;
  bool any = false;
  for (int k = 0; k < nint; ++k) {
    const int j = intlist[k];
    if ((mask1 && mask1[j] < 0) || (mask2 && mask2[j] < 0)) continue;
    const int p = intmap[j];
    if (ilb[p] == iub[p]) continue;  // fixed: nothing to tighten
    // The 0/1 columns share what is learnt of each row through the memo
    // until a column is not quiet; most are quiet.
    // A 0/1 column that is not quiet is most often settled (its step ends
    // there, changing nothing). Both looks, and the quiet look of the other
    // columns, are made here without the step.
    if (ilb[p] == 0 && iub[p] == 1) {
      const lpd::tig_col col01{j, 0.0, 1.0, true, true, true, tol};
      const int at = lpd::column_quiet_01_look(c, j, memo, cost, view);
      if (at == lpd::kMemoQuiet) continue;
      if (at == lpd::kMemoLoud) {
        if (lpd::column_settled_01(c, col01)) continue;
      } else if (odds.settled_first()) {
        if (lpd::column_settled_01(c, col01) || lpd::column_quiet_01_from(c, col01, memo, at))
          continue;
      } else {
        const bool quiet = lpd::column_quiet_01_from(c, col01, memo, at);
        odds.count(quiet);
        if (quiet || lpd::column_settled_01(c, col01)) continue;
      }
    } else if (lpd::column_quiet(c, int_col(j, p, ilb, iub, tol))) {
      continue;
    }
    const int v = tighten_int_column(c, j, tol, ilb, iub, s, &memo, true);
    view = lpd::quiet_view_of(c, memo);
    if (v < 0) return -1;
    if (v > 0) any = true;
    if (v > 1 && fixed) ++*fixed;
  }
  return any ? 1 : 0;
}
