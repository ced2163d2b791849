// Pivot-row choice of the column eliminator: for one candidate column it
// derives the implied bounds from its rows (fixing the column when they
// meet), decides whether the column is free (its bounds may be dropped),
// and picks the equality row to substitute it through, with a relative
// pivot tolerance and a preference for short rows. Two tests widen "free":
// an integer column in two set-packing rows, and a column whose only
// blocking row is an inequality that can be made an equality.
#include <algorithm>
#include <climits>
#include <cmath>

#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

// Running state of one choice.
struct prc_state {
  double W, X;                 // running implied upper and lower bound
  bool ufound = false, lfound = false;
  // Bit 4 says a set-packing row gave the upper implied bound, bit 2 the lower one; pivot_row_cont
  // tests for both together.
  int gubhint = 0;
  int best = -1, bestlen = 0;
  double S = 0;                // |a| of the best row
  double Umin = 1e300, Vmax = 0;
  int neq = 0, ngub = 0, nup = 0, ndown = 0, uprow = -1, downrow = -1;
  bool vubveto = false;
  int fill_lo = INT_MIN, fill_hi = INT_MAX;  // budgets giving the same fill verdicts
  // Notes the verdict f < budget: the same for every budget in (lo, hi].
  bool fill_test(int f, int budget) {
    // A fill of 6 under budget 10 passes and raises the low end to 6; a fill of 14 fails and
    // lowers the high end to 14. Budgets 7 to 14 then repeat both verdicts.
    if (f < budget) {
      fill_lo = std::max(fill_lo, f);
      return true;
    }
    fill_hi = std::min(fill_hi, f);
    return false;
  }
};

bool intlike(const elim_ctx &c, int j) {
  return is_int(c.pd, j) || (c.impint && c.impint[j]);
}

// Implied bounds of j from row i (coefficient a), folded into the state.
void implied_from_row(const elim_ctx &c, int j, int i, double a, prc_state &s, double tau) {
  const lpdata *lp = c.lp;
  // Dividing by a tiny coefficient would blow up rounding errors in the residual, so such a row
  // implies nothing.
  if ((lp->rowflags[i] & ROWF_UNSAFE) || std::fabs(a) <= 1e-4) return;
  const row_wo w = row_without(c.pd, i, j, a);
  // For an inequality this count includes the slack, which is finite on one side only, so the row
  // yields a bound on the correct side alone. For x + y <= 4 with y in [1, 3], full is 2: the min
  // side reaches it and gives x <= 3, the max side has only y and gives nothing.
  const int full = lp->row_nnz[i] - 1;
  const double U = (a > 0 ? w.minres : w.maxres) / a, L = (a > 0 ? w.maxres : w.minres) / a;
  const bool uc = (a > 0 ? w.nmin : w.nmax) == full, lc = (a > 0 ? w.nmax : w.nmin) == full;
  const bool gub = (lp->rowclass[i] == RCLS_SETPACK || lp->rowclass[i] == RCLS_SETPACK_R) &&
                   struct_nnz(lp, i) > 2;
  if (uc && ((U <= s.W + tau && !s.ufound) || U <= s.W) && (s.W <= 1e8 || s.W <= U / 1e8)) {
    s.W = U, s.ufound = true;
    if (gub) s.gubhint |= 4;
  }
  if (lc && ((L >= s.X - tau && !s.lfound) || L >= s.X) && (s.X >= -1e8 || s.X >= L / 1e8)) {
    s.X = L, s.lfound = true;
    if (gub) s.gubhint |= 2;
  }
}

// Fixes column j at X (= W) and reduces the rows left as singletons.
int fix_column(elim_ctx &c, int j, double X, double W) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  // Flags and bounds of j are still the old ones here, and the rows must be moved to the fixed
  // value before these are overwritten below.
  const bool lf = lo_fin(pd, j), uf = up_fin(pd, j);
  for (int t = 0; t < c.colv.cnt; ++t) {
    const int r = c.colv.idx[t];
    remove_el_rb(lp, r, lf, uf, c.colv.val[t], pd->lb[j], pd->ub[j]);
    add_el_rb(lp, r, 1, 1, c.colv.val[t], X, X);
  }
  int ok;
  if (!is_int(pd, j)) {
    pd->lb[j] = X, pd->ub[j] = W;
    ok = remove_fixe_cont2(pd, c.st, j, c.ps, c.colv.idx.data(), c.colv.val.data(), c.colv.cnt);
  } else {
    // The caller has already rounded both values to whole numbers for an integer column, so the
    // casts lose nothing.
    ilb(pd, j) = static_cast<int>(X), iub(pd, j) = static_cast<int>(W);
    pd->lb[j] = pd->ub[j] = ilb(pd, j);
    ok = remove_fixe_int2(pd, c.st, j, c.ps, c.colv.idx.data(), c.colv.val.data(), c.colv.cnt);
  }
  if (!ok) return -3;
  // The rows are copied because do_check_sing_row loads and clears c.colv for its own column,
  // which would destroy the list being walked.
  std::vector<int> rows(c.colv.idx.begin(), c.colv.idx.begin() + c.colv.cnt);
  int done = 0;
  for (int r : rows) {
    if (done >= 100) break;
    // An earlier reduction in this loop may have removed the row, so it is tested again. At most
    // 100 singleton rows are reduced for one fixing.
    if (!row_live(lp, r) || struct_nnz(lp, r) != 1) continue;
    ++done;
    const int s = do_check_sing_row(c, r);
    if (s > 2) return -3;
    if (s < 0) {
      c.infeasible = 1;
      return -1;
    }
  }
  // The result 2 tells the passes that the column is gone and no pivot is needed; -1 goes with the
  // infeasible flag and -3 means a failed fixing.
  return 2;
}

// The candidate and pivot-tolerance tests for row i; updates the best row.
void consider_row(const elim_ctx &c, int j, int i, double R, int maxrowlen, int fillbudget,
                  double pivtol, prc_state &s) {
  const lpdata *lp = c.lp;
  const predata *pd = c.pd;
  // Fill is estimated from the other entries of row and column: a row of length 4 and a column of
  // 5 give 2 * 3 - 2 = 4. The size limits on Umin and Vmax cover only the rows seen so far, which
  // is why pivot_row_cont repeats them at the end.
  const int len = lp->row_nnz[i], cc = c.colv.cnt;
  const bool cand = lp->rowtype[i] == LPD_ROW_EQ && len <= maxrowlen &&
                    (c.pool.nouse[i] == 0 || pd->colcnt[j] == 2) && std::fabs(pd->rhs[i]) < 1e8 &&
                    s.fill_test((len - 2) * (cc - 2) - 2, fillbudget) && s.Umin > 1e-8 * R &&
                    s.Vmax < 1e8 * R;
  if (!cand) return;
  const bool il = intlike(c, j);
  if (s.best >= 0) {
    // A longer row never replaces the best one. At equal length an integer-like column changes
    // only to a preferred row, a continuous one only to a larger coefficient.
    if (len > s.bestlen) return;
    if (len == s.bestlen) {
      const bool pref = c.rowpref && c.rowpref[i] != 0;
      if (!((il && pref) || (!il && R > s.S))) return;
    }
  }
  // The pivot must not be small against the largest entry of its row. With pivtol 0.001 and a
  // largest entry of 1000, R must reach 1, or 0.01 in a row of up to 4, while a row of length 2
  // passes regardless.
  const bool passes = R >= pivtol * c.rowmaxa[i] || len == 2 ||
                      (R >= pivtol * c.rowmaxa[i] / 100 && len <= 4);
  const bool isint = is_int(pd, j);
  // Integer-like columns prefer the smallest coefficient that rounds to at least 1, because
  // integrality_ok favours a unit pivot: with 3 as the best so far, 1 replaces it and 0.4 is
  // refused.
  bool take;
  if (!il) take = passes;
  else if (!isint && passes && len == 2) take = true;
  else take = std::trunc(R + 0.5) >= 1 && (R < s.S || s.best < 0);
  if (take) s.best = i, s.bestlen = len, s.S = R;
}

// Steps 7 and 8: set-packing pairs and one-lock rows; updates free/best.
void widen_free(elim_ctx &c, int j, int maxrowlen, int fillbudget, prc_state &s, int *free) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  if (!*free) {
    int g = -1;
    // If the set-packing row is short enough it becomes the pivot row and the result 2 is passed
    // on to sym_pivot; a long one only proves the column free and leaves the best row as it was.
    if (test_if_gub_free(c, j, &g)) {
      if (lp->row_nnz[g] > std::min(maxrowlen, 5) && lp->row_nnz[g] > s.bestlen &&
          pd->colcnt[j] > 2) {
        *free = 1;
      } else {
        s.best = g, s.bestlen = lp->row_nnz[g], *free = 2;
      }
    }
  }
  const double K = pd->cost[j] * lp->objsense;
  if (!((s.best < 0 || !*free) && s.neq == 0 &&
        ((s.nup == 1 && K >= 0) || (s.ndown == 1 && K <= 0)) && pd->colcnt[j] <= 4))
    return;
  s.best = -1;
  int u = 0;
  double coef = 0;
  if (s.nup == 1 && K <= 0) {
    u = test_if_eq_row_free(c, j, s.uprow, &coef);
    if (u > 0) s.best = s.uprow;
  }
  if (s.ndown == 1 && K >= 0) {
    u = test_if_eq_row_free(c, j, s.downrow, &coef);
    if (u > 0) s.best = s.downrow;
  }
  // A result of 1 covers only one bound of j, which is enough only if the column was already known
  // to be free.
  if (u < 2 && !*free) s.best = -1;
  if (s.best < 0) return;
  const int r = s.best, cc = c.colv.cnt;
  const double R = std::fabs(c.colv.val[cc - 1]);
  // The fill of this row is held to the budget and to 10: a fill of 10 or
  // more fails whatever the budget.
  const int fill = (cc - 2) * (lp->row_nnz[r] - 3) - 2;
  // The row is still an inequality, so row_nnz counts its slack. perform turns it into an equality
  // and drops that slack, hence the length used here is one less.
  if (lp->row_nnz[r] - 1 <= maxrowlen && (c.pool.nouse[r] == 0 || pd->colcnt[j] == 2) &&
      std::fabs(pd->rhs[r]) < 1e8 && fill < 10 && s.fill_test(fill, fillbudget) &&
      s.Umin > 1e-8 * R && s.Vmax < 1e8 * R) {
    *free = 1;
    s.bestlen = lp->row_nnz[r] - 1;
    for (int t = 0; t < cc; ++t)
      if (c.colv.idx[t] == r) s.S = std::fabs(c.colv.val[t]);
  } else {
    s.best = -1;
  }
}

}  // namespace

// The caller must have loaded column j into c.colv. Returns 1 with a usable row, 0 without one, 2
// when j was fixed, -1 when infeasible and -3 when a fixing failed.
int pivot_row_cont(elim_ctx &c, int j, int maxrowlen, int fillbudget, int *free, int *row,
                   double pivtol, int *rowlen) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  prc_state s;
  s.W = pd->ub[j], s.X = pd->lb[j];
  c.prc_marks = 0;
  *free = pd->lb[j] <= -LPD_INF_TEST && pd->ub[j] >= LPD_INF_TEST;
  const double tau = std::min(c.par->feastol, 1e-7), rho = std::max(1e-5, c.par->feastol);
  for (int t = 0; t < c.colv.cnt; ++t) {
    const int i = c.colv.idx[t];
    const double a = c.colv.val[t], R = std::fabs(a);
    if (!row_live(lp, i)) continue;
    if (row_nl(lp, i)) {
      // A nonlinear row takes no part in bounds or pivoting, but counting it among the equalities
      // stops widen_free from converting an inequality.
      ++s.neq;
      continue;
    }
    if (lp->rowclass[i] == RCLS_SETPACK || lp->rowclass[i] == RCLS_SETPACK_R) ++s.ngub;
    const bool ineq = lp->rowtype[i] != LPD_ROW_EQ;
    if (lp->rowclass[i] == RCLS_VARBOUND && ineq && !c.allowvub && !intlike(c, j)) s.vubveto = true;
    if (!ineq) ++s.neq;
    else if (lp->rowtype[i] * a >= 0) ++s.nup, s.uprow = i;
    else ++s.ndown, s.downrow = i;
    if (R > 1e-10) s.Umin = std::min(s.Umin, R);
    s.Vmax = std::max(s.Vmax, R);
    // Umin and Vmax already include this row, as the size limits inside the call depend on them.
    consider_row(c, j, i, R, maxrowlen, fillbudget, pivtol, s);
    implied_from_row(c, j, i, a, s, tau);
  }
  // Implied bounds of an integer column are rounded inwards with inttol: 3.7 above becomes 3 and
  // 2.2 below becomes 3, so the two meet and the column is fixed at 3.
  if (is_int(pd, j)) s.W = std::floor(s.W + c.par->inttol), s.X = std::ceil(s.X - c.par->inttol);
  if (std::fabs(s.X - s.W) < c.par->ztol) {
    *row = -1;
    return fix_column(c, j, s.X, s.W);
  }
  const double lb = pd->lb[j], ub = pd->ub[j];
  // Each bound must be infinite or implied by some row, so that dropping it loses nothing. A
  // column whose implied or own range is within rho is refused as nearly fixed.
  if ((lb <= -LPD_INF || (s.lfound && s.X >= lb - c.par->ztol)) &&
      (ub >= LPD_INF || (s.ufound && s.W <= ub + c.par->ztol)) && s.W > s.X + rho &&
      !(lb > -LPD_INF_TEST && ub < LPD_INF_TEST && !(ub - lb > rho)))
    *free = 1;
  // The budget range is published before the veto returns 0, since parse_collist keeps it with
  // that verdict; it is published again after widen_free, which can narrow it.
  c.prc_fill_lo = s.fill_lo, c.prc_fill_hi = s.fill_hi;
  if (s.vubveto && s.bestlen > 2) {
    *row = -1;
    return 0;
  }
  widen_free(c, j, maxrowlen, fillbudget, s, free);
  c.prc_fill_lo = s.fill_lo, c.prc_fill_hi = s.fill_hi;
  int marks = ELM_EXAMINED;
  if (*free) {
    // Both bounds came from set-packing rows and these three rows are all the column has, so it is
    // not treated as free.
    if ((s.gubhint & 6) == 6 && s.ngub == 3 && c.colv.cnt == 3) *free = 0;
    else if (s.bestlen <= 2)
      marks |= ELM_USABLE;
    else if (lp->colflags && (lp->colflags[j] & COLF_SEMICONT)) *free = 0;
    else
      marks |= ELM_USABLE;
  }
  c.pool.colmark[j] |= static_cast<char>(marks);
  // The same marks are kept aside so that parse_collist can set them again when it skips a
  // repeated examination.
  c.prc_marks = marks;
  *row = s.best;
  *rowlen = s.bestlen;
  // A row of length 2 serves even if j is not free, because bounds on j then amount to bounds on
  // the one other column. The size limits are now checked against all rows of j.
  return s.best >= 0 && (*free || s.bestlen == 2) && s.Umin > 1e-8 * s.S && s.Vmax < 1e8 * s.S ? 1
                                                                                               : 0;
}

// Returns 2 if the row read as an equality implies both bounds of j, 1 if it implies just the one
// on the side the inequality already limits, and 0 otherwise. The coefficient is looked up in
// c.colv, so column j must be loaded.
int test_if_eq_row_free(elim_ctx &c, int j, int i, double *coef) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  *coef = 0;
  const double t = std::max(c.par->ztol, std::min(c.par->feastol, 1e-8));
  if (lp->rowtype[i] == LPD_ROW_EQ || !row_live(lp, i) || row_nl(lp, i) ||
      (lp->rowflags[i] & ROWF_UNSAFE))
    return 0;
  double a = 0;
  for (int k = 0; k < c.colv.cnt; ++k)
    if (c.colv.idx[k] == i) a = c.colv.val[k];
  if (std::fabs(a) < 1e-4) return 0;
  *coef = a;
  const row_wo w = row_without(pd, i, j, a);
  const int nnz = lp->row_nnz[i];
  const bool le = lp->rowtype[i] == LPD_ROW_LE;
  // Structural max (<= row) / min (>= row) side: every other structural term finite.
  const bool maxok = le ? w.nmax == nnz - 2 : w.nmax == nnz - 1;
  // The slack adds one to the finite count on one side only. In a <= row with j and two other
  // columns, row_nnz is 4: the max side needs 2 finite terms, the min side 3.
  const bool minok = le ? w.nmin == nnz - 1 : w.nmin == nnz - 2;
  if (le ? !minok : !maxok) return 0;
  const double slack_fix = 0.0;  // the slack is 0 when the row is read as an equality
  const double minres = w.minres - slack_fix, maxres = w.maxres - slack_fix;
  const double U = (a > 0 ? minres : maxres) / a, L = (a > 0 ? maxres : minres) / a;
  // For x + y <= 4 read as x + y = 4 with y in [1, 3], x lies in [1, 3], so bounds [0, 5] on x are
  // both implied and the result is 2.
  if (maxok && minok && L + t >= pd->lb[j] && U - t <= pd->ub[j]) return 2;
  // If y had no upper bound, only x <= 3 would follow, which gives 1.
  if (lp->rowtype[i] * a > 0) return U - t <= pd->ub[j] ? 1 : 0;
  if (lp->rowtype[i] * a < 0) return L + t >= pd->lb[j] ? 1 : 0;
  return 0;
}

int test_if_gub_free(elim_ctx &c, int j, int *row) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  *row = -1;
  const int t = intpos(pd, j);
  if (t < 0 || !pd->gubrow) return 0;
  // Row numbers are stored plus one, so 0 means no row and turns into -1 here.
  const int p = pd->gubrow[2 * t] - 1, q = pd->gubrow[2 * t + 1] - 1;
  // The scans below walk the original row matrix only, so rows with entries in the pool are turned
  // down.
  if (p < 0 || q < 0 || c.pool.rowhead[p] >= 0 || c.pool.rowhead[q] >= 0) return 0;
  if (!row_live(lp, p) || !row_live(lp, q) || lp->rowtype[p] != LPD_ROW_EQ) return 0;
  auto gub = [&](int r) {
    return lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R;
  };
  if (!gub(p) || !gub(q)) return 0;
  int *marks = pd->colmarks;
  if (!marks) return 0;
  const lmat *ar = lp->arow, *ac = lp->acol;
  auto val = [&](int qq) { return c.pool.colpos[qq] >= 0 ? ac->values[c.pool.colpos[qq]] : 0.0; };
  // Rows of the second class are read with reversed sign, so that signs in both rows can be
  // compared directly.
  const double sp = lp->rowclass[p] == RCLS_SETPACK_R ? -1 : 1,
               sq = lp->rowclass[q] == RCLS_SETPACK_R ? -1 : 1;
  int np = 0;
  bool hasj = false;
  for (int e = ar->starts[p]; e < ar->starts[p + 1]; ++e) {
    const int k = ar->indices[e];
    const double v = sp * val(e);
    if (v == 0.0 || pd->colcnt[k] < 0) continue;
    // The sign of the coefficient is kept in the mark, and j gets 2 in place of 1. The array is
    // shared, so the marks have to be wiped before returning.
    marks[k] = (v > 0 ? 1 : -1) * (k == j ? 2 : 1);
    hasj |= k == j;
    ++np;
  }
  int result = 0;
  if (hasj && np >= 2) {
    int nq = 0;
    for (int e = ar->starts[q]; e < ar->starts[q + 1]; ++e) {
      const int k = ar->indices[e];
      const double v = sq * val(e);
      if (v == 0.0 || pd->colcnt[k] < 0 || !marks[k]) continue;
      if (k == j || (v > 0) != (marks[k] > 0)) break;
      ++nq;
    }
    // Every other column of p must occur in q with the same sign. From j + x + y = 1 and x + y + z
    // <= 1, x + y stays within [0, 1], so j does too without its own bounds; here np = 3 and nq =
    // 2.
    if (nq == np - 1) *row = p, result = 1;
  }
  for (int e = ar->starts[p]; e < ar->starts[p + 1]; ++e) marks[ar->indices[e]] = 0;
  return result;
}
