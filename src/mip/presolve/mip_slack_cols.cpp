// Slack columns of the MIP presolve. Temporary slacks turn inequality rows
// into equalities for the slack round of the pass loop, so the equality
// passes (doubleton rows, elimination, singleton slacks) can work on them;
// after the round every slack whose one bound its row implies is taken out
// again and its row turned back into an inequality. Permanent slacks go
// into the single row that blocks a costed integer column in its objective
// direction.
//
// A slack is an ordinary column of the working copy appended behind the
// others (within the extra column room): bounds [0, 1e30], cost 0,
// continuous, one entry +1 in a less-or-equal row or -1 in a
// greater-or-equal row, which becomes an equality. Its value in a replayed
// point lives in the stack's slack-value array.
#include "mip/presolve/mip_slack_cols.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Row classes (of the row classification) that take a slack whatever
// their columns; classes that never do.
bool slack_class(int c) {
  switch (c) {
    case 7:
    case 8:
    case 9:
    case 12:
    case 16:
    case 19:
    case 20:
    case 21:
    case 24:
    case 27:
    case 33:
      return true;
    default:
      return false;
  }
}

// Both matrix copies rebuilt from the compacted column-wise one.
void clean_both(predata *pd) { remove_zeros_a(pd->lp, pd->colcnt, 1, "slack columns"); }

// Room for one more column with one entry in the column-wise matrix, and
// for one more entry in the row-wise rebuild.
bool room_for_slack(const lpdata *lp) {
  const lmat *a = lp->acol;
  if (lp->eused >= lp->ecap || a->nvec >= a->maxnvec) return false;
  const int used = a->starts[a->nvec];
  return used + 1 <= a->maxnnz && used + 1 <= lp->arow->maxnnz;
}

// Appends the slack of row i (sense 1 or -1) to the column-wise matrix and
// turns the row into an equality. The row-wise copy is rebuilt by the
// caller.
void append_slack(predata *pd, presize *ps, int i) {
  lpdata *lp = pd->lp;
  lmat *a = lp->acol;
  const int j = lp->n, p = a->starts[j];
  a->indices[p] = i;
  a->values[p] = lp->rowtype[i] == LPD_ROW_LE ? 1.0 : -1.0;
  a->starts[j + 1] = p + 1;
  ++a->nvec;
  init_appended_col(pd, j, 0.0, PRESOLVE_INF);
  lp->rowtype[i] = LPD_ROW_EQ;
  flag_unsafe(lp, i);
  ++lp->n, ++lp->eused, ++lp->nnz;
  ++ps->nvars, ++ps->nnzA;
}

// Recomputes the sums of the rows flagged stale.
void refresh_stale(predata *pd) {
  for (int i = 0; i < pd->lp->m; ++i)
    if (row_live(pd->lp, i) && (pd->lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
}

// The row of slack j and its coefficient; false when j has no live entry.
bool slack_entry(const predata *pd, int j, int *row, double *t) {
  const lmat *a = pd->lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    if (a->values[p] == 0.0) continue;
    *row = a->indices[p], *t = a->values[p];
    return true;
  }
  return false;
}

// Whether the slack's bounds are implied by the rest of its row.
struct implied {
  bool lower, upper;
};
implied implied_bounds(const predata *pd, int j, int r, double t) {
  const lpdata *lp = pd->lp;
  const row_wo w = row_without(pd, r, j, t);
  const double tol = pd->par.ztol;
  // Activity of the other terms lies in [rhs - minres, rhs - maxres] when
  // every one of them contributes a finite part to that side; the slack
  // then lies in (rhs - act) / t.
  const int others = lp->row_nnz[r] - 1;
  const bool minfin = w.nmin == others, maxfin = w.nmax == others;
  const double smax = maxfin ? w.maxres / t : 0.0;  // slack at the maximum activity
  const double smin = minfin ? w.minres / t : 0.0;  // slack at the minimum activity
  implied out{false, false};
  const double l = pd->lb[j], u = pd->ub[j];
  // t > 0: the slack is smallest at the largest activity; t < 0 mirrored.
  if (t > 0) {
    out.lower = maxfin && l > -LPD_INF_TEST && l <= smax + tol;
    out.upper = minfin && u < LPD_INF_TEST && u >= smin - tol;
  } else {
    out.lower = minfin && l > -LPD_INF_TEST && l <= smin + tol;
    out.upper = maxfin && u < LPD_INF_TEST && u >= smax - tol;
  }
  return out;
}

// Takes slack j out of its row r and turns r back into an inequality on
// the side the slack's bounds leave: with the lower bound l finite the row
// reads a x <= rhs - t l (t > 0; >= for t < 0), which is exactly the row
// without the slack when the upper bound is implied or infinite; otherwise
// the upper bound u gives a x >= rhs - t u.
void take_out(predata *pd, presize *ps, int j, int r, double t, const implied &imp) {
  lpdata *lp = pd->lp;
  const double l = pd->lb[j], u = pd->ub[j];
  const bool lfin = l > -LPD_INF_TEST, ufin = u < LPD_INF_TEST;
  if ((imp.upper || !ufin) && lfin) {
    pd->rhs[r] -= l * t;
    lp->rowtype[r] = t > 0 ? LPD_ROW_LE : LPD_ROW_GE;
  } else {
    pd->rhs[r] -= u * t;
    lp->rowtype[r] = t > 0 ? LPD_ROW_GE : LPD_ROW_LE;
  }
  if (pd->cg) cgraph_delete_vertex(pd->cg, j, 1);
  if (is_int(pd, j)) --ps->nint;
  lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) a->values[p] = 0.0;
  pd->colcnt[j] = -1;
  --ps->nvars, --ps->nnzA, --lp->nnz;
  flag_unsafe(lp, r);
}

// The one row that holds back integer column j from below (*below) and
// from above (*above), -1 for none, -2 for more than one; false when j
// sits in an equality, an equality-like or a nonlinear row.
bool blocking_rows(const predata *pd, int j, int *below, int *above) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  *below = *above = -1;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int t = lp->rowtype[i];
    if (t == LPD_ROW_EQ || (lp->rowflags[i] & (ROWF_EQLIKE | ROWF_NONLINEAR))) return false;
    if (t == LPD_ROW_FREE) continue;
    int &slot = a->values[p] * t > 0 ? *above : *below;
    slot = slot == -1 ? i : -2;
  }
  return true;
}

// Whether row i takes a permanent slack: an allowed class, the side its
// sense bounds not entirely finite, coefficients within a range of 1e6.
bool perm_slack_row(predata *pd, int i, bool from_below) {
  lpdata *lp = pd->lp;
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  const bool cls_ok = cls == 9 || cls == 25 || cls == 33 || cls == 36 || (from_below && cls == 8);
  if (!cls_ok || lp->row_nnz[i] < 2) return false;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  const int side = lp->rowtype[i] == LPD_ROW_LE ? lp->row_nmin[i] : lp->row_nmax[i];
  if (side == lp->row_nnz[i]) return false;
  const lmat *ar = lp->arow;
  double lo = PRESOLVE_INF, hi = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q] < 0 ? ~ar->indices[q] : ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    lo = std::min(lo, std::fabs(ar->values[q])), hi = std::max(hi, std::fabs(ar->values[q]));
  }
  return hi < 1e6 * lo;
}

}  // namespace

int make_slacks_into_perm_vars(predata *pd, presize *ps, int *row_mark) {
  lpdata *lp = pd->lp;
  const ipdata *ip = pd->ip;
  if (!ip->intlist) return 0;
  std::fill(row_mark, row_mark + lp->m, 0);
  clean_both(pd);
  const double sense = lp->objsign, ft = pd->par.feastol;
  int added = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    if (j < 0 || j >= lp->n || pd->colcnt[j] <= 0 || col_nl(lp, j)) continue;
    if (!(std::fabs(pd->cost[j]) > 1e-6) || pd->lb[j] == pd->ub[j]) continue;
    if (!lo_fin(pd, j) || !up_fin(pd, j)) continue;
    int below = -1, above = -1;
    if (!blocking_rows(pd, j, &below, &above)) continue;
    const double c = pd->cost[j] * sense;
    for (int pass = 0; pass < 2; ++pass) {
      const int r = pass == 0 ? below : above;
      const bool wanted = pass == 0 ? c >= ft : c <= -ft;
      if (r < 0 || !wanted || row_mark[r] || !perm_slack_row(pd, r, pass == 0)) continue;
      if (!room_for_slack(lp)) {
        if (added) clean_both(pd);
        return added;
      }
      append_slack(pd, ps, r);
      row_mark[r] = 1;
      ++added;
    }
  }
  if (added) {
    clean_both(pd);
    refresh_stale(pd);
  }
  return added;
}

int make_slacks_into_vars(predata *pd, presize *ps, int allow_class12) {
  lpdata *lp = pd->lp;
  clean_both(pd);
  const lmat *ar = lp->arow;
  int added = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i) || (lp->rowflags[i] & ROWF_SCLINK)) continue;
    int cnt = 0, cont = 0, onesided = 0;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int k = ar->indices[p];
      if (ar->values[p] == 0.0 || pd->colcnt[k] < 0) continue;
      ++cnt;
      cont += !is_int(pd, k);
      onesided += lp->colclass && (lp->colclass[k] == 3 || lp->colclass[k] == 4);
    }
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    if (!slack_class(cls) && cont == 0) continue;
    const int type = lp->rowtype[i];
    if ((type != LPD_ROW_LE && type != LPD_ROW_GE) || lp->row_nnz[i] < 2) continue;
    if (cls == 7 || cls == 19 || cls == 27) continue;
    if (cls == 9 && onesided == cnt) continue;
    if (cls == 12 && !allow_class12) continue;
    if (!room_for_slack(lp)) break;
    append_slack(pd, ps, i);
    ++added;
  }
  if (added) {
    clean_both(pd);
    refresh_stale(pd);
  }
  return added ? 1 : 0;
}

int remove_slacks_vars(predata *pd, presize *ps, int first_slack) {
  lpdata *lp = pd->lp;
  clean_both(pd);
  int removed = 0;
  for (int j = first_slack; j < lp->n; ++j) {
    if (pd->colcnt[j] != 1 || pd->cost[j] != 0.0) continue;
    if (lp->colflags && (lp->colflags[j] & COLF_TOUCHED)) continue;
    int r = -1;
    double t = 0.0;
    if (!slack_entry(pd, j, &r, &t)) continue;
    if (lp->rowtype[r] != LPD_ROW_EQ || !row_live(lp, r) || row_nl(lp, r)) continue;
    if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
    const implied imp = implied_bounds(pd, j, r, t);
    if (!imp.lower && !imp.upper) continue;
    take_out(pd, ps, j, r, t, imp);
    ++removed;
  }
  if (removed) {
    clean_both(pd);
    refresh_stale(pd);
  }
  return removed;
}
