// The two passes of the column eliminator: the column pass over the sorted
// candidates and the pass over equality rows with two nonzeros. Both share
// one sequence: pivot-row choice, integrality test for integer and
// implied-integer columns, acceptance test with its fill rule, pool check,
// elimination record, substitution and the fixings it asks for. Also the
// protected-row marks that keep rows linking binaries from serving as
// pivot rows.
#include <algorithm>
#include <cmath>

#include "mip/presolve/eliminator.h"
#include "mip/presolve/mip_red_util.h"
#include "simplex/poll.h"

using namespace mipred;

namespace {

bool impl_int(const elim_ctx &c, int j) { return c.impint && c.impint[j]; }

// Integrality test of substituting column j through row i (in c.rowv).
// strict: the doubleton pass (no +-1 pivot rule, mixed rows refused).
bool integrality_ok(elim_ctx &c, int i, int j, double p, bool strict) {
  const predata *pd = c.pd;
  const double t = std::min({c.par->inttol, c.par->feastol, 1e-7}), z = c.par->ztol;
  const double q = std::fabs(pd->rhs[i] / p);
  // A whole right-hand side over the pivot is needed first, as it becomes the constant term of j:
  // 6 / 2 passes and 5 / 2 does not.
  if (q >= 1e8 || std::fabs(std::trunc(q + 0.5) - q) >= t || row_nl(c.lp, i)) return false;
  int k = 0, m1 = 0, m2 = 0;
  double y = 1.0;
  for (int s = 0; s < c.rowv.cnt; ++s) {
    const int col = c.rowv.idx[s];
    const double a = std::fabs(c.rowv.val[s]);
    if (a > 1e8) return false;
    ++k;
    // Column j always counts in m1, and when it is continuous but implied integer it counts in m2
    // too. The tests on m1 + m2 below allow for this double count.
    if (is_int(pd, col) || col == j) ++m1;
    else if (impl_int(c, col)) ++m2;
    if (col == j && !is_int(pd, j) && impl_int(c, j)) ++m2;
    // Since y starts at 1, it is the smallest coefficient size but never more than 1.
    y = std::min(y, a);
  }
  const bool jcont_imp = !is_int(pd, j) && impl_int(c, j);
  const bool unit_pivot = std::fabs(p) == 1.0 && std::fabs(y - 1) < z;
  if (k == m1) {
    // Here all other columns are integer and the single m2 is j itself, so outside the strict pass
    // the coefficients need no further test.
    if (m2 == 1 && !strict) return true;
    bool all_eq = true;
    for (int s = 0; s < c.rowv.cnt; ++s) {
      // Coefficients must be whole multiples of y. The row 0.5j - 0.5x = 1 has equal sizes and
      // passes in both passes; j + 2x = 5 passes only in the column pass, through its unit pivot.
      const double r = std::fabs(c.rowv.val[s] / y), rr = std::trunc(r + 0.5);
      if (r > 1e8 || std::fabs(r - rr) > (rr + 1) * z) return false;
      all_eq &= std::fabs(std::fabs(c.rowv.val[s]) - y) < z;
    }
    if (all_eq) return std::fabs(y - std::fabs(p)) < z;
    return !strict && unit_pivot;
  }
  if (strict) return false;
  // With j, one integer and one implied-integer column, k = 3, m1 = 2 and m2 = 2, which meets m1 +
  // m2 = k + 1. A column that is neither integer nor implied integer breaks the equation.
  return jcont_imp && (m1 + m2 == k + 1 || k == m2) && unit_pivot;
}

// Turns inequality pivot row i into an equality.
void make_eq(lpdata *lp, int i) {
  // The early return keeps an equality from losing a slack it does not have; the counts are
  // lowered as in convert_row.
  if (lp->rowtype[i] == LPD_ROW_EQ) return;
  --lp->row_nnz[i];
  if (lp->rowtype[i] == LPD_ROW_GE) --lp->row_nmax[i];
  else --lp->row_nmin[i];
  lp->rowtype[i] = LPD_ROW_EQ;
}

// Fixes the columns a substitution listed; false when a fixing failed.
bool fix_listed(elim_ctx &c) {
  for (int k : c.fixlist) {
    // A listed column may have been removed already, for example by an earlier entry, and must not
    // be fixed twice.
    if (c.pd->colcnt[k] < 0) continue;
    el_load_col(c, k);
    const int ok = is_int(c.pd, k) ? remove_fixe_int2(c.pd, c.st, k, c.ps, c.colv.idx.data(),
                                                      c.colv.val.data(), c.colv.cnt)
                                   : remove_fixe_cont2(c.pd, c.st, k, c.ps, c.colv.idx.data(),
                                                       c.colv.val.data(), c.colv.cnt);
    el_clear_col(c);
    if (!ok) return false;
  }
  c.fixlist.clear();
  return true;
}

// Performs an accepted substitution of j through row i. 1 done, 2 pool
// full, -1 push failed, -2 fixing failed, 4 infeasible (flag set).
int perform(elim_ctx &c, int i, int j, double p, int G, int partner) {
  predata *pd = c.pd;
  make_eq(c.lp, i);
  // The pool must have strictly more room than the fill bound G: with 10 places left, G = 10
  // already reports the pool as full.
  if (G >= c.pool.cap - c.pool.used) return 2;
  // The record needs the bounds, the row and the right-hand side as they stand before do_pivot, so
  // it is pushed first.
  if (!store_elimination_row2(pd, c.st, pd->lb, pd->ub, c.rowv.idx.data(), c.rowv.val.data(),
                              c.rowv.cnt, j, pd->rhs[i], p))
    return -1;
  // The type of j is read before the substitution and used after it for the statistics.
  const bool integer = is_int(pd, j);
  const int s = do_pivot(c, i, j, p, partner);
  ++c.e;
  if (c.ps) {
    --c.ps->ncons, --c.ps->nvars;
    if (integer) {
      --c.ps->nint;
      if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --c.ps->nbin;
    }
  }
  if (s > 2) return -2;
  if (s < 0) {
    c.infeasible = 1;
    return 4;
  }
  return fix_listed(c) ? 1 : -2;
}

}  // namespace

// Returns 0 for no change and 1 for a change or infeasibility, which c.infeasible tells apart. A
// full pool gives 2 and a failure -2 if the model may have changed before, 3 and -3 if not.
int parse_collist(elim_ctx &c, const std::vector<int> &cand, int ncand, int W, int U, int Y) {
  predata *pd = c.pd;
  c.infeasible = 0;
  bool changed = false;
  for (int t = 0; t < ncand; ++t) {
    const int j = cand[t];
    const int cnt = pd->colcnt[j];
    if (cnt < 0) continue;
    // This ends the whole pass, so it relies on the candidates being sorted. With U = 3 and Y = 5,
    // an integer column with 4 entries stops the pass while a continuous one is still tried.
    if (cnt > U && (is_int(pd, j) || cnt > Y)) break;
    if (col_nl(c.lp, j)) continue;
    const int budget = 2 * W;
    elim_ctx::no_row &kept = c.norow[j];
    // In the same epoch, a budget inside the kept range would lead to the same refusal, so only
    // the marks are replayed. With a range of (6, 14], W = 5 gives 10 and skips the column, W = 8
    // gives 16 and examines it again.
    if (kept.epoch == c.epoch && budget > kept.fill_lo && budget <= kept.fill_hi) {
      c.pool.colmark[j] |= static_cast<char>(kept.marks);
      continue;
    }
    el_load_col(c, j);
    int fr = 0, row = -1, rowlen = 0;
    const int s = pivot_row_cont(c, j, c.lp->n, budget, &fr, &row, 0.001, &rowlen);
    el_clear_col(c);
    if (s == 0) {
      kept.epoch = c.epoch, kept.fill_lo = c.prc_fill_lo, kept.fill_hi = c.prc_fill_hi;
      kept.marks = c.prc_marks;
      continue;
    }
    // Whatever follows may change the model (a fixing, a substitution, a
    // partner row rescaled by the acceptance test).
    ++c.epoch;
    if (s == 2) {
      changed = true;
      continue;
    }
    // Infeasibility is reported through the flag, so the return value then only says whether
    // anything changed.
    if (s < 0) return c.infeasible ? changed : (changed ? -2 : -3);
    if (s != 1) continue;
    // The pivot value is taken from the row as it now stands, and c.rowv must hold that row for
    // the integrality test and for perform.
    unpack_row(c, c.rowv, row);
    double p = 0;
    for (int k = 0; k < c.rowv.cnt; ++k)
      if (c.rowv.idx[k] == j) p = c.rowv.val[k];
    if (p == 0.0) continue;
    if ((is_int(pd, j) || impl_int(c, j)) && !integrality_ok(c, row, j, p, false)) continue;
    el_load_col(c, j);
    int N = 0, G = 0, partner = -1;
    const int acc = sym_pivot(c, row, j, p, &N, &G, &partner, fr == 2);
    const bool range_big = is_int(pd, j) && pd->ub[j] - pd->lb[j] > 1;
    // Integer columns with a range above 1 may exceed the fill limit by a third once W is above
    // 50: W = 60 admits a fill of 80.
    if (acc && (N <= W || (range_big && W > 50 && 3 * N <= 4 * W))) {
      const int r = perform(c, row, j, p, G, partner);
      el_clear_col(c);
      if (r == 2) return changed ? 2 : 3;
      if (r == 4) return 1;
      if (r < 0) return r == -1 ? (changed ? -2 : -3) : -2;
      changed = true;
      continue;
    }
    el_clear_col(c);
    // An accepted pivot with too much fill is only put off, with its fill noted; one refused by
    // sym_pivot gets the refusal mark as well.
    if (acc) c.pool.colmark[j] |= ELM_DEFERRED, c.pool.fillest[j] = N;
    else c.pool.colmark[j] |= ELM_DEFERRED | ELM_REFUSED;
  }
  return changed ? 1 : 0;
}

int parse_dlist(elim_ctx &c, int W) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  c.infeasible = 0;
  // Reductions in this pass do not advance the epoch one by one, so kept refusals of the column
  // pass are made stale at the start.
  ++c.epoch;
  bool changed = false;
  ZQmodel *model = c.ps ? c.ps->model : nullptr;
  size_t v = 0;
  // The last entry moves into the freed slot, so the caller must look at the same position again
  // instead of advancing.
  auto drop = [&](size_t pos) {
    lp->rowflags[c.dlist[pos]] &= ~ROWF_ELI_DLIST;
    c.dlist[pos] = c.dlist.back();
    c.dlist.pop_back();
  };
  while (v < c.dlist.size()) {
    if (model) {
      const int ts = timelapsed(model, pd->tstart, 5, 0, pd->tlimit);
      if (ts) {
        c.timestat = ts;
        return changed;
      }
    }
    const int i = c.dlist[v];
    unpack_row(c, c.rowv, i);
    if (!row_live(lp, i) || c.rowv.cnt != 2) {
      drop(v);
      continue;
    }
    // The two columns are copied because c.rowv is overwritten below by whichever pivot row is
    // chosen.
    const int cols[2] = {c.rowv.idx[0], c.rowv.idx[1]};
    bool done = false, advance = true;
    for (int s2 = 0; s2 < 2 && !done; ++s2) {
      const int j = cols[s2];
      if (pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
      el_load_col(c, j);
      int fr = 0, row = -1, rowlen = 0;
      const int s = pivot_row_cont(c, j, 2, 4 * W, &fr, &row, 0.001, &rowlen);
      if (s == 2) {
        el_clear_col(c);
        changed = true;
        // The fixing may have left this row with a single column, which is then turned into a
        // bound at once. The loaded column was cleared first because that step loads its own.
        if (row_live(lp, i) && struct_nnz(lp, i) == 1) {
          const int r = do_check_sing_row(c, i);
          if (r < 0) return c.infeasible = 1, 1;
          if (r > 2) return (changed ? -2 : -3);
        }
        done = true;
        break;
      }
      if (s < 0) {
        el_clear_col(c);
        return c.infeasible ? changed : (changed ? -2 : -3);
      }
      if (s != 1) {
        el_clear_col(c);
        continue;
      }
      unpack_row(c, c.rowv, row);
      double p = 0;
      for (int k = 0; k < c.rowv.cnt; ++k)
        if (c.rowv.idx[k] == j) p = c.rowv.val[k];
      // In mode 1 a longer pivot row, which the search can still return through its widened tests,
      // is turned down.
      bool ok = p != 0.0 && !(c.mode == 1 && c.rowv.cnt > 2);
      if (ok && (is_int(pd, j) || impl_int(c, j))) ok = integrality_ok(c, row, j, p, true);
      int N = 0, G = 0, partner = -1, acc = 0;
      if (ok) acc = sym_pivot(c, row, j, p, &N, &G, &partner, fr == 2);
      if (ok && acc && N <= W) {
        const int r = perform(c, row, j, p, G, partner);
        el_clear_col(c);
        if (r == 2) return changed ? 2 : 3;
        if (r == 4) return 1;
        if (r < 0) return r == -1 ? (changed ? -2 : -3) : -2;
        changed = true;
        if (row == i) drop(v);
        // Without advancing, the slot is read again: it holds either the entry swapped in by drop
        // or row i itself, whose contents may have changed.
        done = true, advance = false;
        break;
      }
      el_clear_col(c);
      if (ok) {
        if (acc) c.pool.colmark[j] |= ELM_DEFERRED, c.pool.fillest[j] = N;
        else c.pool.colmark[j] |= ELM_REFUSED;
      }
      if (row != i) unpack_row(c, c.rowv, i);
    }
    if (advance) ++v;
  }
  return changed ? 1 : 0;
}

int mark_not_use_constraints(elim_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = c.lp;
  const int n = lp->n, m = lp->m;
  std::vector<int> counter(n, 0);
  const lmat *ar = lp->arow;
  auto live = [&](int q) {
    const int k = ar->indices[q];
    // Removed and fixed columns are passed over, as they no longer link anything.
    return ar->values[q] != 0.0 && pd->colcnt[k] >= 0 && pd->lb[k] != pd->ub[k];
  };
  bool any = false;
  for (int i = 0; i < m; ++i) {
    if (!row_live(lp, i) || std::abs(lp->rowtype[i]) != 1) continue;
    const int cls = lp->rowclass[i];
    if (cls == RCLS_VUB || cls == RCLS_VUB_EXACT || cls == RCLS_TIGHT1BIN ||
        cls == RCLS_VUB_LOOSE) {
      int nb = 0;
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
        nb += live(q) && is_bin(pd, ar->indices[q]);
      if (nb != 1) continue;
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
        if (live(q) && !is_bin(pd, ar->indices[q])) ++counter[ar->indices[q]], any = true;
    } else if (cls == RCLS_VARBOUND) {
      int gcol = -1, hcol = -1;
      double g = 0, h = 0;
      for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
        if (!live(q)) continue;
        const int k = ar->indices[q];
        if (is_bin(pd, k)) hcol = k, h = lp->rowtype[i] * ar->values[q];
        else gcol = k, g = lp->rowtype[i] * ar->values[q];
      }
      const double b = pd->rhs[i];
      // In a <= row these are the two shapes where one value of the binary forces the other column
      // down to 0: x - 5y <= 0 at y = 0, and x + 5y <= 5 at y = 1.
      if (gcol >= 0 && hcol >= 0 && g > 0 &&
          ((h < 0 && std::fabs(b) < c.par->ztol) || (h > 0 && std::fabs(b - h) < c.par->ztol)))
        ++counter[gcol], ++counter[hcol], any = true;
    }
  }
  if (!any) return 0;
  int marked = 0;
  for (int i = 0; i < m; ++i) {
    if (!row_live(lp, i) || lp->rowtype[i] != LPD_ROW_EQ) continue;
    const int cls = lp->rowclass[i];
    if ((cls >= 1 && cls <= 6) || cls == 13 || cls == RCLS_SETPACK_R || cls == RCLS_COVER_R ||
        cls == RCLS_BIN_1NU || cls == RCLS_SWITCHK_R)
      continue;
    if (lp->row_nnz[i] < 3 || lp->row_nnz[i] > 10) continue;
    int s1 = 0, Np = 0, Pp = 0, P = 0, N = 0;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      if (!live(q)) continue;
      const int k = ar->indices[q];
      const double a = ar->values[q];
      if (pd->colcnt[k] == 1) ++s1;
      else if (counter[k] && !is_bin(pd, k)) ++(a <= 0 ? Np : Pp);
      else ++(a > 0 ? P : N);
    }
    // The row needs a linked column, an entry of the opposite sign and an unlinked entry of the
    // same sign. With x linked, x + z - w = 0 is marked, while x - w = 0 plus a singleton is not.
    if (s1 == 0 && ((Pp > 0 && Np + N > 0 && P > 0) || (Np > 0 && P + Pp > 0 && N > 0)))
      c.pool.nouse[i] = 1, ++marked;
  }
  const lmat *ac = lp->acol;
  for (int k = 0; k < n; ++k) {
    // Equal counts mean that every row of this binary was counted above, so it exists only to
    // switch other columns; its rows are kept from being pivots.
    if (!is_bin(pd, k) || pd->colcnt[k] <= 1 || counter[k] != pd->colcnt[k]) continue;
    for (int p = ac->starts[k]; p < ac->starts[k + 1]; ++p) {
      const int i = ac->indices[p];
      if (ac->values[p] != 0.0 && row_live(lp, i) && lp->rowclass[i] == RCLS_VARBOUND)
        c.pool.nouse[i] = 2, ++marked;
    }
  }
  return marked;
}
