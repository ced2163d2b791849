// Fixing and removing columns, deleting rows, and the postsolve pushes that
// need the working model.
#include <cmath>
#include <cstdio>
#include <vector>

#include "mip/presolve/mip_records.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "tarvo.h"

namespace {

inline bool row_present(const lpdata *lp, int i) { return !(lp->rowflags[i] & ROWF_REMOVED); }

void mark_touched(poststack *st, int j) {
  if (st->colflag && j >= 0 && j < st->norig) st->colflag[j] |= COLF_TOUCHED;
}

bool int_infinite(int v) { return v >= PRESOLVE_IINF_UP || v <= PRESOLVE_IINF_LO; }

// Row sums follow a change of an integer column's upper bound (upper = true)
// or lower bound from b0 to b1; infinite integer bounds count as absent.
void update_rows_int_bound(predata *pd, int j, int b0, int b1, bool upper) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const bool was_inf = int_infinite(b0), now_inf = int_infinite(b1);
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const double v = a->values[p];
    const int i = a->indices[p];
    if (v == 0.0 || !row_present(lp, i)) continue;
    // The upper bound feeds the maximum for v > 0, the minimum for v < 0;
    // the lower bound the other way round.
    const bool max_side = upper == (v > 0);
    int &cnt = max_side ? lp->row_nmax[i] : lp->row_nmin[i];
    double &sum = max_side ? lp->row_maxres[i] : lp->row_minres[i];
    if (!was_inf) {
      sum += v * b0;
      --cnt;
    }
    if (!now_inf) {
      sum -= v * b1;
      ++cnt;
    }
  }
}

// Forces binary column w to value (0 or 1).
void force_binary(predata *pd, int w, int value) {
  const int t = pd->ip->intmap[w];
  if (value == 0) {
    update_rows_int_bound(pd, w, pd->ip->iub[t], 0, true);
    pd->ip->iub[t] = 0;
    pd->ub[w] = 0.0;
  } else {
    update_rows_int_bound(pd, w, pd->ip->ilb[t], 1, false);
    pd->ip->ilb[t] = 1;
    pd->lb[w] = 1.0;
  }
}

bool is_binary(const predata *pd, int k) {
  const int t = pd->ip->intmap[k];
  return t >= 0 && pd->ip->ilb[t] >= 0 && pd->ip->iub[t] <= 1;
}

// The count of a column whose fixing is under way: its propagation runs,
// and it is removed (its value moved into its rows) only afterwards.
// Everything else reads it as gone.
constexpr int kFixing = -2;

// Whether row i, read as F a x <= F rhs, falls short at the least activity
// of its present columns within their bounds (a column whose fixing is
// under way counts at its value: its rows do not hold it yet).
bool row_short(const predata *pd, int i, double F) {
  const lmat *arow = pd->lp->arow;
  double room = F * pd->rhs[i];
  for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
    const int k = arow->indices[q];
    const double a = F * arow->values[q];
    if (a == 0.0 || (pd->colcnt[k] < 0 && pd->colcnt[k] != kFixing)) continue;
    room -= a * (a > 0 ? pd->lb[k] : pd->ub[k]);
  }
  return room < -1e-10;
}

// Shared body of remove_var and remove_var2; the column's entries come from
// the column-wise matrix or from the given sparse column.
void remove_var_impl(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                     const double *cval, int ccnt, double x, bool given) {
  lpdata *lp = pd->lp;
  cgraph_delete_vertex(pd->cg, j, 1);
  const double cj = pd->cost[j];
  if (std::fabs(cj) > lp->tol) {
    --lp->obj_nterm;
    --lp->obj_nmin;
    --lp->obj_nmax;
    lp->obj_maxres += cj * x;
    lp->obj_minres += cj * x;
  }
  const bool nlcol = lp->colflags && (lp->colflags[j] & COLF_NONLINEAR);
  const bool keep_nl = nlcol && (lp->obj_flags & 0x10) && lp->nqc == 0;
  if (!keep_nl) lp->objconst += cj * x;
  int nlcnt = 0;
  if (nlcol && st && st->nlrowcnt && st->nlwork && st->model) {
    if (ZQgetNLPVariableDataj(st->model, j, &nlcnt, st->nlwork, nullptr) != 0) nlcnt = 0;
    for (int t = 0; t < nlcnt; ++t) --st->nlrowcnt[st->nlwork[t]];
  }
  if (given && cj != 0.0) lp->obj_flags |= 2;
  pd->colcnt[j] = -1;
  const lmat *a = lp->acol;
  const int b = given ? 0 : a->starts[j], e = given ? ccnt : a->starts[j + 1];
  int nlpos = 0;
  for (int p = b; p < e; ++p) {
    const int i = given ? cidx[p] : a->indices[p];
    const double v = given ? cval[p] : a->values[p];
    if (v == 0.0 || !row_present(lp, i)) continue;
    bool nonlinear_here = false;
    if (nlcol && lp->nqc == 0 && (lp->rowflags[i] & ROWF_NONLINEAR)) {
      // The fetched row list is sorted: walk it alongside.
      while (nlpos < nlcnt && st->nlwork[nlpos] < i) ++nlpos;
      nonlinear_here = nlpos < nlcnt && st->nlwork[nlpos] == i;
    }
    if (!nonlinear_here) pd->rhs[i] -= v * x;
    --lp->row_nnz[i];
    --lp->row_nmin[i];
    --lp->row_nmax[i];
    if (ps) --ps->nnzA;
  }
}

int push_fixed_cont(predata *pd, poststack *st, int j) {
  if (!mrec::fixed::push(st, j, pd->lb[j])) return 0;
  mark_touched(st, j);
  return 1;
}

int fix_int_head(predata *pd, int j, presize *ps) {
  // Steps shared by both integer fixings; 2 = fixed as continuous instead.
  if (ps) --ps->nint;
  if (pd->isbin && pd->isbin[j]) {
    pd->isbin[j] = 0;
    if (ps) --ps->nbin;
  }
  return 1;
}

int push_fixed_int(predata *pd, poststack *st, int j) {
  if (!mrec::fixed_int::push(st, pd->ip->ilb[pd->ip->intmap[j]], j)) return 0;
  mark_touched(st, j);
  return 1;
}

}  // namespace

void remove_var(predata *pd, poststack *st, int j, presize *ps, double x) {
  remove_var_impl(pd, st, j, ps, nullptr, nullptr, 0, x, false);
}

void remove_var2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                 const double *cval, int ccnt, double x) {
  remove_var_impl(pd, st, j, ps, cidx, cval, ccnt, x, true);
}

int remove_fixe_cont(predata *pd, poststack *st, int j, presize *ps) {
  if (ps) --ps->nvars;
  if (!push_fixed_cont(pd, st, j)) return 0;
  remove_var(pd, st, j, ps, pd->lb[j]);
  return 1;
}

int remove_fixe_cont2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                      const double *cval, int ccnt) {
  if (ps) --ps->nvars;
  if (!push_fixed_cont(pd, st, j)) return 0;
  remove_var2(pd, st, j, ps, cidx, cval, ccnt, pd->lb[j]);
  return 1;
}

int remove_fixe_int(predata *pd, poststack *st, int j, presize *ps, int propagate,
                    const char * /*tag*/) {
  if (pd->colcnt[j] < 0) return 1;
  fix_int_head(pd, j, ps);
  if (std::fabs(pd->lb[j]) > 2147483645.0) return remove_fixe_cont(pd, st, j, ps);
  if (ps) --ps->nvars;
  if (!push_fixed_int(pd, st, j)) return 0;
  const double x = pd->lb[j];
  lpdata *lp = pd->lp;

  if (propagate && std::fabs(pd->cost[j]) > 1e-10 && pd->cg && (x == 1.0 || x == 0.0)) {
    const int n = pd->cg->n;
    const int lit = x == 1.0 ? j : j + n;
    int slot;
    int *next, *target;
    cgraph_get_prt_adj_edges(pd->cg, lit, &slot, &next, &target);
    std::vector<int> forced;
    for (; slot >= 0 && forced.size() < 100; slot = next[slot]) {
      const int v = target[slot];
      const int w = v < n ? v : v - n;
      if (w == j || pd->ip->intmap[w] < 0) continue;
      const int t = pd->ip->intmap[w];
      // A neighbour already fixed at the value the edge forbids (a positive
      // literal at 1, a complement literal at 0), or one whose fixing is
      // under way at that value, cannot follow: the model has no point
      // with j at x.
      const int forbidden = v < n ? 1 : 0;
      if (pd->colcnt[w] == kFixing) {
        if (pd->lb[w] == forbidden) pd->fixconflict = 1;
        continue;
      }
      if (pd->colcnt[w] < 0) continue;
      if (pd->ip->ilb[t] == pd->ip->iub[t] && pd->ip->ilb[t] == forbidden) pd->fixconflict = 1;
      if (pd->ip->ilb[t] != 0 || pd->ip->iub[t] != 1) continue;
      forced.push_back(w);
      force_binary(pd, w, v < n ? 0 : 1);
    }
    const int saved = pd->colcnt[j];
    pd->colcnt[j] = kFixing;
    for (int w : forced) {
      if (pd->colcnt[w] < 0) continue;
      if (!remove_fixe_int(pd, st, w, ps, 1, "propagate")) {
        pd->colcnt[j] = saved;
        return 0;
      }
    }
    pd->colcnt[j] = saved;
  }

  remove_var(pd, st, j, ps, x);

  // Set-packing rows that the fixing consumed.
  const int tj = pd->ip->intmap[j];
  const lmat *acol = lp->acol, *arow = lp->arow;
  for (int p = acol->starts[j]; p < acol->starts[j + 1]; ++p) {
    const double aij = acol->values[p];
    const int i = acol->indices[p];
    if (aij == 0.0 || !row_present(lp, i)) continue;
    const int cls = lp->rowclass[i];
    if (cls != RCLS_SETPACK && cls != RCLS_SETPACK_R) continue;
    const double F =
        ((cls == RCLS_SETPACK_R && lp->rowtype[i] == 0) || lp->rowtype[i] == -1) ? -1.0 : 1.0;
    const bool consumed =
        (aij * F > 0 && pd->ip->ilb[tj] == 1) || (aij * F < 0 && pd->ip->iub[tj] == 0);
    if (!consumed) continue;
    if (!propagate) {
      lp->rowclass[i] = RCLS_KNAPSACK;
      continue;
    }
    double H = F * pd->rhs[i];
    bool all_binary = true;
    for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
      const int k = arow->indices[q];
      const double a = arow->values[q];
      if (a == 0.0 || pd->colcnt[k] < 0) continue;
      if (!is_binary(pd, k)) {
        all_binary = false;
        break;
      }
      if (a * F < 0) H -= a * F;
    }
    if (!all_binary) {
      lp->rowclass[i] = RCLS_MIXED;
      continue;
    }
    lp->rowclass[i] = RCLS_KNAPSACK;
    if (std::fabs(H) < 1e-10) {
      for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
        const int k = arow->indices[q];
        const double a = arow->values[q];
        if (a == 0.0 || pd->colcnt[k] < 0 || pd->lb[k] == pd->ub[k]) continue;
        force_binary(pd, k, a * F < 0 ? 1 : 0);
        if (!remove_fixe_int(pd, st, k, ps, 1, "set packing")) return 0;
      }
    }
    // The row must still be met at the least activity of the columns it
    // keeps. It is not when one of them was fixed at the value the row
    // forbids, or when a fixing the forced columns set off took a column
    // of the row there and removed it.
    if (row_short(pd, i, F)) pd->fixconflict = 1;
  }
  return 1;
}

int remove_fixe_int2(predata *pd, poststack *st, int j, presize *ps, const int *cidx,
                     const double *cval, int ccnt) {
  if (pd->colcnt[j] < 0) return 1;
  fix_int_head(pd, j, ps);
  if (std::fabs(pd->lb[j]) > 2147483645.0)
    return remove_fixe_cont2(pd, st, j, ps, cidx, cval, ccnt);
  if (ps) --ps->nvars;
  if (!push_fixed_int(pd, st, j)) return 0;
  remove_var2(pd, st, j, ps, cidx, cval, ccnt, pd->lb[j]);
  return 1;
}

int delete_row2(int i, predata *pd, presize *ps, int check, int scnt, int *work, int *listlen,
                int *list, int listflag, double *savlb, double *savub, const char * /*tag*/) {
  lpdata *lp = pd->lp;
  lp->rowclass[i] = RCLS_REMOVED;
  lp->rowflags[i] |= ROWF_REMOVED;
  const lmat *arow = lp->arow, *acol = lp->acol;
  for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
    const int k = arow->indices[q];
    if (arow->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    if (ps) --ps->nnzA;
    --pd->colcnt[k];
    if (!lp->colclass || lp->colclass[k] <= 0 || lp->colclass[k] == 2 || pd->colcnt[k] >= 100)
      continue;
    int pos = 0, neg = 0;
    bool whole = true;
    for (int p = acol->starts[k]; p < acol->starts[k + 1]; ++p) {
      const int r = acol->indices[p];
      const double a = acol->values[p];
      if (a == 0.0 || !row_present(lp, r)) continue;
      if (lp->rowtype[r] == 0 || (lp->rowflags[r] & ROWF_NONLINEAR)) {
        whole = false;
        break;
      }
      if (a * lp->rowtype[r] > 0)
        ++pos;
      else
        ++neg;
    }
    if (whole && pos > 0 && neg == 0) lp->colclass[k] = 3;
    if (whole && neg > 0 && pos == 0) lp->colclass[k] = 4;
  }
  if (ps) --ps->ncons;
  if (check) {
    for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
      const int k = arow->indices[q];
      if (arow->values[q] == 0.0 || pd->colcnt[k] != 1) continue;
      const int status = mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, ps, 0, k, 1,
                                                 scnt, work, savlb, savub);
      PRESOLVE_TRY(status);
      if (pd->colcnt[k] < 0 && list && listlen) {
        if (listflag) {
          if (!lp->colclass || lp->colclass[k] <= 0) continue;
          lp->colclass[k] = static_cast<short>(-lp->colclass[k]);
        }
        list[(*listlen)++] = k;
      }
    }
  }
  return 0;
}

int delete_row(int i, predata *pd, presize *ps, int check, int scnt, int *work, int *listlen,
               int *list, int listflag, const char *tag) {
  return delete_row2(i, pd, ps, check, scnt, work, listlen, list, listflag, nullptr, nullptr, tag);
}

void mip_mark_rows_j(predata *pd, int j) {
  lpdata *lp = pd->lp;
  if (!lp->rowmark) return;
  const lmat *a = lp->acol;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
    if (a->values[p] != 0.0) lp->rowmark[a->indices[p]] |= ROWM_REEXAMINE;
}

double get_acol_aijmin(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  double best = -1.0;
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const double v = std::fabs(a->values[p]);
    if (v == 0.0 || !row_present(lp, a->indices[p])) continue;
    if (best < 0 || v < best) best = v;
  }
  return best < 0 ? 1.0 : best;
}

int mip_local_bound_tig() { return 0; }

int store_elimination_row(predata *pd, poststack *st, lpdata *lp, const double *lb,
                          const double *ub, double *cost, double aj, const double *rhs, int *colcnt,
                          int flag, int i, int j, presize *ps, int rcode) {
  const lmat *arow = lp->arow;
  int kept = 0;
  for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
    const int k = arow->indices[q];
    if (colcnt[k] >= 0 && k != j && arow->values[q] != 0.0) ++kept;
  }
  mrec::eliminated::writer w;
  if (!mrec::eliminated::begin(st, kept, &w)) return 0;
  const double ratio = cost ? cost[j] / aj : 0.0;
  for (int q = arow->starts[i]; q < arow->starts[i + 1]; ++q) {
    const int k = arow->indices[q];
    const double a = arow->values[q];
    mark_touched(st, k);
    if (colcnt[k] < 0 || k == j || a == 0.0) continue;
    w.add(k, a);
    if (cost) cost[k] = mipred::moved_cost(cost[k], a * ratio);
    if (flag) {
      --colcnt[k];
      if (ps) --ps->nnzA;
    }
  }
  w.finish(rcode, j, aj, rhs[i], lb[j], ub[j]);
  mark_touched(st, j);
  if (pd) cgraph_delete_vertex(pd->cg, j, 1);
  return 1;
}

int store_invbin_poststack(predata *pd, poststack *st, int c, int k) {
  if (!mrec::complement::push(st, k, c)) return 0;
  mark_touched(st, k);
  mark_touched(st, c < 0 ? ~c : c);
  if (pd) cgraph_delete_vertex(pd->cg, c < 0 ? ~c : c, 1);
  return 1;
}

int check_arow_nnz(const predata *pd, const char *caller) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  int bad = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_present(lp, i)) continue;
    unsigned nnz2 = 0;
    for (int q = a->starts[i]; q < a->starts[i + 1]; ++q)
      if (a->values[q] != 0.0 && pd->colcnt[a->indices[q]] >= 0) ++nnz2;
    const int sl = lp->rowtype[i] < 0 ? -lp->rowtype[i] : lp->rowtype[i];
    if (static_cast<int>(nnz2) == lp->row_nnz[i] - sl) continue;
    ++bad;
    std::fprintf(stderr, "\n wrong row count nnz2=%u rnnz=%d irow=%u sl=%d", nnz2, lp->row_nnz[i],
                 static_cast<unsigned>(i), lp->rowtype[i]);
    std::fprintf(stderr, "\n Called from: %s \n", caller ? caller : "");
  }
  return bad;
}
