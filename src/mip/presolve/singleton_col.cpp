// Columns with one nonzero (column singletons) and columns of a few
// nonzeros whose rows all let them move one way. A singleton column is
// fixed when a dual argument pushes it to a bound, removed with its row
// when the row implies both its bounds (the row is kept on the postsolve
// stack as x_j = (b - rest)/a), handed to the doubleton reduction when its
// row has two terms, or removed as the slack of an equality that implies
// one of its bounds (the row becomes an inequality).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

// State of one singleton column in its row.
struct sing {
  int j = -1, i = -1;
  double a = 0, l = 0, u = 0;
  bool L = false, U = false;  // lower / upper bound implied (or absent)
};

// Fixes column j after its bound moved; 2 done, 3 push failed.
int fix_now(predata *pd, poststack *st, presize *ps, int j) {
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, st, j, ps, 1, "singleton")
                               : remove_fixe_cont(pd, st, j, ps);
  return ok ? 2 : 3;
}

// Implied bounds of the singleton from its row (step C).
void implied_flags(predata *pd, sing &s, const double *savlb, const double *savub) {
  lpdata *lp = pd->lp;
  if (lp->rowflags[s.i] & ROWF_UNSAFE) refresh_row(pd, s.i);
  const row_wo w = row_without(pd, s.i, s.j, s.a);
  if (!lo_fin(pd, s.j)) s.L = s.l <= -LPD_INF;
  if (!up_fin(pd, s.j)) s.U = s.u >= LPD_INF;
  const int m = lp->row_nnz[s.i] - 1;
  const double R = w.minres / s.a, S = w.maxres / s.a;
  if (!s.L) {
    bool has = false;
    double W = 0;
    if (s.a > 0 && m == w.nmax && s.l <= S) has = true, W = S;
    else if (s.a < 0 && m == w.nmin && s.l <= R) has = true, W = R;
    if (has && (W >= -1e8 || W >= s.l / 1e8) &&
        (!savlb || W > s.l + 1e-5 * (std::fabs(W) + 1)))
      s.L = true;
  }
  if (!s.U) {
    bool has = false;
    double V = 0;
    if (s.a < 0 && m == w.nmax && s.u >= S) has = true, V = S;
    else if (s.a > 0 && m == w.nmin && s.u >= R) has = true, V = R;
    if (has && (V <= 1e8 || V <= s.u / 1e8) && (!savub || V < s.u - 1e-5 * (std::fabs(V) + 1)))
      s.U = true;
  }
}

// Turns inequality row i into an equality (its slack term leaves).
void make_equality(lpdata *lp, int i) {
  if (lp->rowtype[i] == LPD_ROW_LE) --lp->row_nmin[i];
  else --lp->row_nmax[i];
  --lp->row_nnz[i];
  lp->rowtype[i] = LPD_ROW_EQ;
}

// Dual argument on an inequality row (step D): 0 nothing, 1 the row became
// an equality, 4 the column was pushed to a bound, or a negative status.
int dual_argument(predata *pd, const prepar *par, sing &s) {
  lpdata *lp = pd->lp;
  const int sn = lp->rowtype[s.i];
  if (sn != LPD_ROW_LE && sn != LPD_ROW_GE) return 0;
  const double g = lp->objsense * pd->cost[s.j];
  const bool cont = !is_int(pd, s.j);
  if (s.a * sn < 0) {
    if (g <= 0) {
      if (s.u < LPD_INF_TEST) return set_lb(pd, s.j, s.u), 4;
      return std::fabs(pd->cost[s.j]) > par->ztol ? PRESOLVE_PASS_INFORUNB : 0;
    }
    if (cont && s.l <= -LPD_INF_TEST) return make_equality(lp, s.i), 1;
    return 0;
  }
  if (g >= 0) {
    if (s.l > -LPD_INF_TEST) return set_ub(pd, s.j, s.l), 4;
    return std::fabs(pd->cost[s.j]) > par->ztol ? PRESOLVE_PASS_INFORUNB : 0;
  }
  if (cont && s.u >= LPD_INF_TEST) return make_equality(lp, s.i), 1;
  return 0;
}

// Integrality test of an integer singleton's row (F.1 to F.3; with anyimp
// the first continuous column is made integer whenever impint columns were
// counted). 1 passes, 0 fails, or a status outside 0..2 of the make-integer step.
int int_row_test(predata *pd, poststack *st, const prepar *par, presize *ps, const sing &s,
                 bool anyimp) {
  const double q = pd->rhs[s.i] / s.a;
  if (std::fabs(q) >= 1e8) return 0;
  const double qm = std::trunc(q + (q >= 0 ? par->ztol : -par->ztol));
  if (std::fabs(qm - q) >= par->ztol) return 0;
  double g = 0;
  int cnt = 0;
  const int t = test_row_int_data(pd->lp, pd->ip, pd->impint, pd->colcnt, &g, s.i, par->ztol,
                                  par->inttol, -1, &cnt);
  if (t != 2 || std::fabs(g - std::fabs(s.a)) >= par->ztol) return 0;
  if (cnt == 0) return 1;
  if (cnt > 1 && !anyimp) return 0;
  const lmat *ar = pd->lp->arow;
  for (int p = ar->starts[s.i]; p < ar->starts[s.i + 1]; ++p) {
    const int k = ar->indices[p];
    if (ar->values[p] == 0.0 || pd->colcnt[k] < 0 || is_int(pd, k)) continue;
    if (col_nl(pd->lp, k) || std::max(1.5, s.u - s.l) < pd->ub[k] - pd->lb[k]) return 0;
    if (pd->ip->icap <= pd->ip->nint) return 0;
    const int r = mip_make_j_int(k, pd, st, par, ps);
    PRESOLVE_TRY(r);
    return r;
  }
  return 0;
}

void int_bookkeeping(predata *pd, presize *ps, int j) {
  if (!is_int(pd, j) || !ps) return;
  --ps->nint;
  if (pd->isbin && pd->isbin[j]) {
    pd->isbin[j] = 0;
    --ps->nbin;
  }
}

// Removes the implied free singleton with its row (F elimination).
int eliminate_free(predata *pd, poststack *st, presize *ps, const sing &s) {
  lpdata *lp = pd->lp;
  const double y = -pd->cost[s.j] / s.a;
  const int t = lp->rowtype[s.i];
  if ((lp->objsense * y < 0 && t == LPD_ROW_LE) || (lp->objsense * y > 0 && t == LPD_ROW_GE))
    return PRESOLVE_PASS_INFORUNB;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, s.a, pd->rhs, pd->colcnt, 1,
                             s.i, s.j, ps, 0))
    return 3;
  if (ps) --ps->ncons, --ps->nvars, --ps->nnzA;
  int_bookkeeping(pd, ps, s.j);
  cgraph_delete_vertex(pd->cg, s.j, 1);
  if (y != 0.0) lp->obj_flags |= 2;
  pd->colcnt[s.j] = -1;
  lp->rowflags[s.i] |= ROWF_REMOVED;
  lp->rowclass[s.i] = RCLS_REMOVED;
  lp->objconst -= pd->rhs[s.i] * y;
  return 2;
}

// Refreshes the caller's bound copies for the other columns of the row.
void refresh_copies(const predata *pd, const sing &s, double *savlb, double *savub) {
  const lmat *ar = pd->lp->arow;
  for (int p = ar->starts[s.i]; p < ar->starts[s.i + 1]; ++p) {
    const int k = ar->indices[p];
    const double b = ar->values[p];
    if (b == 0.0 || k == s.j || pd->colcnt[k] < 0) continue;
    const bool lf = pd->lb[k] > -LPD_INF_TEST, uf = pd->ub[k] < LPD_INF_TEST;
    if ((b > 0) != (s.a > 0) || lf == uf) {
      if (lf) savlb[k] = pd->lb[k];
      if (uf) savub[k] = pd->ub[k];
      continue;
    }
    break;
  }
}

// Slack removal of the singleton from equality row i (G.2); 1 done,
// 0 not applicable, 3 push failed.
int remove_as_slack(predata *pd, poststack *st, presize *ps, const sing &s) {
  lpdata *lp = pd->lp;
  const double a = s.a, l = s.l, u = s.u;
  int type = 0;
  double b0 = 0;
  if ((l > -1e8 && s.U && a > 0) || (u < 1e8 && s.L && a < 0))
    type = LPD_ROW_LE, b0 = a > 0 ? l : u;
  else if ((l > -1e8 && s.U && a < 0) || (u < 1e8 && s.L && a > 0))
    type = LPD_ROW_GE, b0 = a > 0 ? u : l;
  if (!type) return 0;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt, 0, s.i,
                             s.j, ps, 0))
    return 3;
  if (pd->cost[s.j] != 0.0) lp->obj_flags |= 2;
  pd->colcnt[s.j] = -1;
  cgraph_delete_vertex(pd->cg, s.j, 1);
  if (ps) --ps->nvars, --ps->nnzA;
  int_bookkeeping(pd, ps, s.j);
  lp->rowtype[s.i] = type;
  lp->rowflags[s.i] &= ~ROWF_EQLIKE;
  lp->objconst += pd->cost[s.j] * pd->rhs[s.i] / a;
  pd->rhs[s.i] -= a * b0;
  // The slack takes x_j's term on b0's side; x_j's other finite term leaves
  // the other side, which also sees the right-hand side change.
  const bool b0_is_lower = b0 == l;
  const bool b0_min_side = b0_is_lower == (a > 0);
  double &other = b0_min_side ? lp->row_maxres[s.i] : lp->row_minres[s.i];
  int &ocnt = b0_min_side ? lp->row_nmax[s.i] : lp->row_nmin[s.i];
  const double ob = b0_is_lower ? u : l;
  if (std::fabs(ob) < LPD_INF_TEST) other += a * ob, --ocnt;
  other -= a * b0;
  return 1;
}

// Column j's one live row with its coefficient and the column's bounds
// (row -1 when every entry of the column lies in removed rows).
sing singleton_of(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  sing s;
  s.j = j;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1] && s.i < 0; ++p)
    if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p]))
      s.i = ac->indices[p], s.a = ac->values[p];
  s.l = pd->lb[j], s.u = pd->ub[j];
  return s;
}

// The singleton branch (steps B to H).
int singleton_branch(predata *pd, poststack *st, const prepar *par, presize *ps, int allowslack,
                     int j, int trydup, int cap, int *list, double *savlb, double *savub) {
  lpdata *lp = pd->lp;
  sing s = singleton_of(pd, j);
  if (s.i < 0) return 0;
  int result = 0;
  if (!row_nl(lp, s.i) && std::fabs(s.a) > par->ztol) {
    implied_flags(pd, s, savlb, savub);
    const int d = dual_argument(pd, par, s);
    if (d < 0) return d;
    if (d == 1) result = 1;
    if (pd->lb[j] == pd->ub[j]) return fix_now(pd, st, ps, j);
    s.l = pd->lb[j], s.u = pd->ub[j];
    bool admissible = s.L && s.U && !is_int(pd, j);
    if (s.L && s.U && is_int(pd, j)) {
      const int t = int_row_test(pd, st, par, ps, s, false);
      PRESOLVE_TRY(t);
      admissible = t > 0;
    }
    if (admissible) {
      if (savlb) refresh_copies(pd, s, savlb, savub);
      return eliminate_free(pd, st, ps, s);
    }
    if (struct_nnz(lp, s.i) == 2) {
      const int e = mip_eli_doubleton(pd, st, par, ps, s.i, savlb, savub,
                                      cap >= lp->n ? list : nullptr, cap, 1, 1);
      PRESOLVE_TRY(e);
      if (e) return 2;
    }
    if (lp->rowtype[s.i] == LPD_ROW_EQ && (s.L || s.U) &&
        (s.l > -LPD_INF_TEST || s.u < LPD_INF_TEST)) {
      bool ok = !is_int(pd, j);
      if (!ok) {
        const int t = int_row_test(pd, st, par, ps, s, true);
        PRESOLVE_TRY(t);
        ok = t > 0;
      }
      if (ok && allowslack && std::fabs(pd->cost[j]) < 1e8) {
        const int r = remove_as_slack(pd, st, ps, s);
        if (r) return r;
      }
    }
  }
  if (result || lp->row_nnz[s.i] > 1000 || cap < lp->n || !trydup || !list) return result;
  int cnt = 0;
  const lmat *ar = lp->arow;
  for (int p = ar->starts[s.i]; p < ar->starts[s.i + 1] && cnt < 100; ++p) {
    const int k = ar->indices[p];
    if (ar->values[p] != 0.0 && pd->colcnt[k] == 1 && std::fabs(pd->lb[k] - pd->ub[k]) > par->ztol)
      list[cnt++] = k;
  }
  if (cnt < 2 || cnt >= 100) return 0;
  const int r = mippre_check_dup_sing(pd, st, par, ps, cnt, list, nullptr, 0);
  PRESOLVE_TRY(r);
  if (r && savlb)
    for (int p = ar->starts[s.i]; p < ar->starts[s.i + 1]; ++p)
      savlb[ar->indices[p]] = pd->lb[ar->indices[p]],
      savub[ar->indices[p]] = pd->ub[ar->indices[p]];
  return r ? 2 : 0;
}

// After singleton j was fixed and removed, the rows it leaves are checked
// at once, and so are the rows of every column those checks fix. 2, or a
// status outside 0..2.
int recheck_fixed(predata *pd, poststack *st, const prepar *par, presize *ps, int j) {
  const lmat *ac = pd->lp->acol;
  const int n = pd->lp->n;
  std::vector<int> fixed(static_cast<size_t>(2 * n + 2));
  fixed[0] = j;
  int len = 1;
  for (int k = 0; k < len && len <= n; ++k) {
    const int c = fixed[k];
    if (pd->colcnt[c] >= 0) continue;
    const int b = ac->starts[c], cnt = ac->starts[c + 1] - b;
    const int r = check_sing_rows(pd, st, par, ps, c, cnt, ac->indices + b, ac->values + b, nullptr,
                                  nullptr, &len, fixed.data(), nullptr, 0, 0, 20, 0);
    if (r < 0 || r > 2) return r;
  }
  return 2;
}

// After singleton j was substituted through row i, the singleton columns
// below j of the rows deleted so far are reduced at once. 2, or a status
// outside 0..2.
int recheck_deleted(predata *pd, presize *ps, int i, int j, int cap, int *work) {
  std::vector<int> rows(static_cast<size_t>(pd->lp->m) + 1);
  rows[0] = i;
  int len = 1;
  for (int k = 0; k < len && len <= pd->lp->m; ++k) {
    const int r = mip_check_cols_in_row(rows[k], pd, ps, cap, work, &len, rows.data(), 0, j);
    if (r < 0 || r > 2) return r;
  }
  return 2;
}

// The column pass's own visit of singleton column j: the same dual
// argument and substitution of an implied free column as above, then the
// column as the slack of its equality row (reported through *candidate
// whether or not it is removed); only when it cannot serve as one is the
// row tested for forcing and, with the elimination level bit, a two-term
// equality handed to the doubleton elimination.
int column_pass_singleton(predata *pd, poststack *st, const prepar *par, presize *ps,
                          int allowslack, int j, int elim, int cap, int *list, int *candidate) {
  lpdata *lp = pd->lp;
  sing s = singleton_of(pd, j);
  if (s.i < 0) return 0;
  if (row_nl(lp, s.i) || std::fabs(s.a) <= par->ztol) return 0;
  implied_flags(pd, s, nullptr, nullptr);
  const int d = dual_argument(pd, par, s);
  if (d < 0) return d;
  if (pd->lb[j] == pd->ub[j]) {
    const int f = fix_now(pd, st, ps, j);
    return f == 2 ? recheck_fixed(pd, st, par, ps, j) : f;
  }
  s.l = pd->lb[j], s.u = pd->ub[j];
  if (s.L && s.U) {
    int ok = is_int(pd, j) ? int_row_test(pd, st, par, ps, s, false) : 1;
    PRESOLVE_TRY(ok);
    if (ok > 0) {
      const int e = eliminate_free(pd, st, ps, s);
      return e == 2 ? recheck_deleted(pd, ps, s.i, j, cap, list) : e;
    }
  }
  const int i = s.i;
  if (lp->rowtype[i] == LPD_ROW_EQ && (s.L || s.U) && std::fabs(pd->rhs[i]) < 1e8 &&
      (s.l > -LPD_INF_TEST || s.u < LPD_INF_TEST)) {
    const double a = s.a;
    const bool le = (s.l > -1e8 && s.U && a > 0) || (s.u < 1e8 && s.L && a < 0);
    const bool ge = (s.l > -1e8 && s.U && a < 0) || (s.u < 1e8 && s.L && a > 0);
    if (!le && !ge) return d == 1 ? 1 : 0;
    *candidate = 1;
    if (!allowslack || (le && std::fabs(pd->cost[j]) >= 1e8)) return d == 1 ? 1 : 0;
    int ok = is_int(pd, j) ? int_row_test(pd, st, par, ps, s, true) : 1;
    PRESOLVE_TRY(ok);
    if (ok <= 0) return d == 1 ? 1 : 0;
    const int r = remove_as_slack(pd, st, ps, s);
    return r ? r : d == 1 ? 1 : 0;
  }
  const int f = mip_check_if_force_row(pd, st, par, ps, i, nullptr, nullptr, nullptr, nullptr, 0);
  PRESOLVE_TRY(f);
  if (f) return 2;
  if (elim && row_live(lp, i) && lp->rowtype[i] == LPD_ROW_EQ && lp->row_nnz[i] == 2) {
    const int e = mip_eli_doubleton(pd, st, par, ps, i, nullptr, nullptr,
                                    cap >= lp->n ? list : nullptr, cap, 1, 0);
    PRESOLVE_TRY(e);
    if (e) return 2;
  }
  return d == 1 ? 1 : 0;
}

// Dual fixing of a column with at most 20 nonzeros (step I).
int dual_fix(predata *pd, poststack *st, const prepar *par, presize *ps, int j) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int pos = 0, neg = 0, cls = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1] && !cls; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    if (a == 0.0 || !row_live(lp, i)) continue;
    if (lp->rowtype[i] == LPD_ROW_EQ) cls = 7;
    else if (a * lp->rowtype[i] > 0) ++pos;
    else ++neg;
  }
  if (!cls) cls = pos > 0 && neg == 0 ? 3 : pos == 0 ? 4 : 6;
  if (lp->colclass) lp->colclass[j] = static_cast<int16_t>(cls);
  const double g = lp->objsense * pd->cost[j];
  if (cls == 3 && g > -par->ztol) {
    if (!lo_fin(pd, j)) return std::fabs(pd->cost[j]) > par->ztol ? PRESOLVE_PASS_INFORUNB : 0;
    set_ub(pd, j, pd->lb[j]);
    return fix_now(pd, st, ps, j);
  }
  if (cls == 4 && g < par->ztol) {
    if (!up_fin(pd, j)) return std::fabs(pd->cost[j]) > par->ztol ? PRESOLVE_PASS_INFORUNB : 0;
    set_lb(pd, j, pd->ub[j]);
    return fix_now(pd, st, ps, j);
  }
  return 0;
}

}  // namespace

int mip_column_pass_singleton(predata *pd, poststack *st, const prepar *par, presize *ps,
                              int allowslack, int j, int elim, int cap, int *list, int *candidate) {
  if (pd->colcnt[j] != 1 || col_nl(pd->lp, j)) return 0;
  return column_pass_singleton(pd, st, par, ps, allowslack, j, elim, cap, list, candidate);
}

int mip_check_singleton_col(predata *pd, poststack *st, const prepar *par, presize *ps,
                            int allowslack, int j, int trydup, int cap, int *list, double *savlb,
                            double *savub) {
  const int c = pd->colcnt[j];
  if (c < 0) return 0;
  const bool nl = col_nl(pd->lp, j);
  if (c == 1) return nl ? 0 : singleton_branch(pd, st, par, ps, allowslack, j, trydup, cap, list,
                                               savlb, savub);
  if (c > 20 || nl) return 0;
  return dual_fix(pd, st, par, ps, j);
}

int mip_check_cols_in_row(int i, predata *pd, presize *ps, int cap, int *list, int *nremoved,
                          int *removed, int /*ignored*/, int jlimit) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *ac = lp->acol;
  int result = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (k >= jlimit || pd->colcnt[k] != 1 || ar->values[q] == 0.0) continue;
    int r = -1;
    for (int p = ac->starts[k]; p < ac->starts[k + 1] && r < 0; ++p)
      if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) r = ac->indices[p];
    const int s = mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, ps, 0, k, 1, cap,
                                          list, nullptr, nullptr);
    PRESOLVE_TRY(s);
    if (s) result = 1;
    if (pd->colcnt[k] == -1 && removed && r >= 0 && r != i && !row_live(lp, r))
      removed[(*nremoved)++] = r;
  }
  return result;
}
