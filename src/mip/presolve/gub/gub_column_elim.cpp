// Column helpers of the knapsack-GUB row checks: whether a column's rows,
// read with plain column bounds, already imply its lower or upper bound,
// and the elimination of a column that sits in one equality row only and
// whose bounds that row (read against the GUB sets) and the model imply:
// the column and its row leave the model, postsolve record 5 restores the
// column from the row.
#include <cmath>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr double kMinImplyCoef = 1e-4;  // smaller coefficients imply no bound
constexpr double kMaxImplied = 1e8;     // implied bounds beyond this are not used

bool upper_finite(const predata *pd, int j) {
  const int t = mipred::intpos(pd, j);
  return pd->ub[j] < KG_INF_TEST && (t < 0 || pd->ip->iub[t] <= KG_IINF_UP);
}
bool lower_finite(const predata *pd, int j) {
  const int t = mipred::intpos(pd, j);
  return pd->lb[j] > -KG_INF_TEST && (t < 0 || pd->ip->ilb[t] >= KG_IINF_LO);
}

// Whether every other column of row g is integral with the row's integral
// coefficients, so that x_j = (b - rest) / a is integral.
bool integral_row(predata *pd, const prepar *par, int g, int j, double a) {
  const double q = pd->rhs[g] / a;
  if (std::fabs(q) >= kMaxImplied) return false;
  if (std::fabs(std::trunc(0.5 + std::fabs(q)) - std::fabs(q)) > par->ztol) return false;
  double scale = 1.0;
  int count = 0;
  // Only integer columns count: a continuous column marked implied integer
  // may owe that to g itself (x5 = 1 - 2 x0 - x2 - 2 x3 is whole because x2
  // is), and g goes with j.
  const int t = test_row_int_data(pd->lp, pd->ip, nullptr, pd->colcnt, &scale, g, par->ztol,
                                  par->inttol, j, &count);
  if (t == 2) return std::fabs(std::fabs(scale) - std::fabs(a)) < par->ztol;
  if (t == 1) return std::fabs(a) == 1.0 && std::fabs(std::fabs(scale) - 1.0) < par->ztol;
  return false;
}

}  // namespace

void set_is_free(int j, predata *pd, const prepar *par, int *flags) {
  lpdata *lp = pd->lp;
  if (mipred::col_nl(lp, j)) return;
  const bool uf = upper_finite(pd, j), lf = lower_finite(pd, j);
  const double l = pd->lb[j], u = pd->ub[j];
  const lmat *ac = lp->acol;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int i = ac->indices[q];
    const double a = ac->values[q];
    if (a == 0.0 || !mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
    if (lp->rowflags[i] & ROWF_UNSAFE) mipred::refresh_row(pd, i);
    if (std::fabs(a) <= kMinImplyCoef) continue;
    const int N = lp->row_nnz[i];
    int nmin = lp->row_nmin[i], nmax = lp->row_nmax[i];
    double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
    if (a > 0) {
      if (uf) rmax += a * u, --nmax;
      if (lf) rmin += a * l, --nmin;
    } else {
      if (uf) rmin += a * u, --nmin;
      if (lf) rmax += a * l, --nmax;
    }
    const double U = (a > 0 ? rmin : rmax) / a, L = (a > 0 ? rmax : rmin) / a;
    const int ucnt = a > 0 ? nmin : nmax, lcnt = a > 0 ? nmax : nmin;
    if (ucnt == N - 1 && U < kMaxImplied && U <= u + par->ztol) *flags |= 4;
    if (lcnt == N - 1 && L > -kMaxImplied && L >= l - par->ztol) *flags |= 2;
  }
}

int eli_j_sing(int j, predata *pd, const prepar *par, poststack *st, presize *ps, int *group,
               int r) {
  lpdata *lp = pd->lp;
  if (mipred::col_nl(lp, j) || pd->colcnt[j] != 1) return 0;
  const lmat *ac = lp->acol;
  int g = -1;
  double a = 0.0;
  for (int q = ac->starts[j]; q < ac->starts[j + 1] && g < 0; ++q)
    if (ac->values[q] != 0.0 && mipred::row_live(lp, ac->indices[q]))
      g = ac->indices[q], a = ac->values[q];
  if (g < 0) return 0;
  if (mipred::is_int(pd, j) && !integral_row(pd, par, g, j, a)) return 0;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) group[ar->indices[q]] = 0;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt, 1, g,
                             j, ps, 0))
    return KG_NOMEM;
  --ps->nvars, --ps->ncons, --ps->nnzA;
  if (mipred::is_int(pd, j)) {
    --ps->nint;
    if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --ps->nbin;
  }
  if (pd->cost[j] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[j] * pd->rhs[g] / a;
  cgraph_delete_vertex(pd->cg, j, 1);
  pd->colcnt[j] = -1;
  lp->rowflags[g] |= ROWF_REMOVED;
  lp->rowclass[g] = RCLS_REMOVED;
  return 1;
}

}  // namespace kgub

namespace kgub {

namespace {

constexpr double kMinFill = 1e-6;  // a fill-in this small stops the substitution

struct two_rows {
  int target, pivot;
  double t, o;  // j's coefficient in each
};

// j's two live entries and which row takes the substitution. false when
// j has fewer than two.
bool pick_rows(const predata *pd, int j, two_rows *w) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int g = -1, h = -1;
  double t = 0.0, o = 0.0;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int i = ac->indices[q];
    if (ac->values[q] == 0.0 || !mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
    if (g < 0) g = i, t = ac->values[q];
    else h = i, o = ac->values[q];
  }
  if (h < 0) return false;
  const bool geq = lp->rowtype[g] == LPD_ROW_EQ, heq = lp->rowtype[h] == LPD_ROW_EQ;
  const bool g_target = !geq || (heq && lp->row_nnz[g] >= lp->row_nnz[h]);
  if (g_target) *w = {g, h, t, o};
  else *w = {h, g, o, t};
  return lp->rowtype[w->pivot] == LPD_ROW_EQ;
}

double value_in(const lpdata *lp, int i, int c) {
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == c && ar->values[q] != 0.0) return ar->values[q];
  return 0.0;
}

void zero_in_col(lpdata *lp, int c, int i) {
  lmat *ac = lp->acol;
  for (int q = ac->starts[c]; q < ac->starts[c + 1]; ++q)
    if (ac->indices[q] == i && ac->values[q] != 0.0) {
      ac->values[q] = 0.0;
      return;
    }
}

void clear_marks(const predata *pd, int i, int *marks) {
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) marks[ar->indices[q]] = 0;
}

// Walks the pivot row against the marked target: the number of fill-ins,
// or -1 when a common column does not cancel or a fill-in is negligible.
int count_fill(const predata *pd, const two_rows &w, int j, double ratio, const int *marks,
               double tol) {
  const lmat *ar = pd->lp->arow;
  int fill = 0;
  for (int q = ar->starts[w.pivot]; q < ar->starts[w.pivot + 1]; ++q) {
    const int c = ar->indices[q];
    const double p = ar->values[q];
    if (c == j || p == 0.0 || pd->colcnt[c] < 0) continue;
    if (marks[c] > 0) {
      if (std::fabs(value_in(pd->lp, w.target, c) - p * ratio) > tol) return -1;
    } else {
      if (std::fabs(p * ratio) < kMinFill) return -1;
      ++fill;
    }
  }
  return fill;
}

// The target row compacted and merged with the pivot's fill-ins (values
// -p ratio), column order kept. Fill-in columns get mark -1.
void merge_fill(predata *pd, presize *ps, const two_rows &w, int j, double ratio, int *marks) {
  lpdata *lp = pd->lp;
  lmat *ar = lp->arow;
  const int b = ar->starts[w.target], e = ar->starts[w.target + 1];
  int L = b;
  for (int q = b; q < e; ++q) {
    const int c = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[c] < 0) continue;
    ar->indices[L] = c, ar->values[L] = ar->values[q], ++L;
  }
  int F = 0;
  for (int q = ar->starts[w.pivot]; q < ar->starts[w.pivot + 1]; ++q) {
    const int c = ar->indices[q];
    if (c != j && ar->values[q] != 0.0 && pd->colcnt[c] >= 0 && marks[c] == 0) ++F;
  }
  int out = L + F - 1, in = L - 1;
  for (int q = ar->starts[w.pivot + 1] - 1; q >= ar->starts[w.pivot]; --q) {
    const int c = ar->indices[q];
    const double p = ar->values[q];
    if (c == j || p == 0.0 || pd->colcnt[c] < 0 || marks[c] != 0) continue;
    while (in >= b && ar->indices[in] > c) ar->indices[out] = ar->indices[in],
                                           ar->values[out] = ar->values[in], --out, --in;
    ar->indices[out] = c, ar->values[out] = -p * ratio, --out;
    marks[c] = -1;
    ++pd->colcnt[c], ++lp->row_nnz[w.target], ++ps->nnzA;
  }
  for (int q = L + F; q < e; ++q) ar->values[q] = 0.0;
}

// A fill-in column's list: dead entries go (the pivot's among them) and
// (target, v) takes its place in row order.
void insert_in_col(predata *pd, int c, int target, double v) {
  lpdata *lp = pd->lp;
  lmat *ac = lp->acol;
  const int b = ac->starts[c], e = ac->starts[c + 1];
  int L = b;
  for (int q = b; q < e; ++q) {
    if (ac->values[q] == 0.0 || !mipred::row_live(lp, ac->indices[q])) continue;
    ac->indices[L] = ac->indices[q], ac->values[L] = ac->values[q], ++L;
  }
  int at = L;
  while (at > b && ac->indices[at - 1] > target)
    ac->indices[at] = ac->indices[at - 1], ac->values[at] = ac->values[at - 1], --at;
  ac->indices[at] = target, ac->values[at] = v;
  for (int q = L + 1; q < e; ++q) ac->values[q] = 0.0;
}

}  // namespace

int eli_j(int j, predata *pd, const prepar *par, poststack *st, presize *ps, int *marks,
          int *group, int r) {
  lpdata *lp = pd->lp;
  if (!marks || mipred::col_nl(lp, j) || pd->colcnt[j] != 2 || mipred::is_int(pd, j)) return 0;
  two_rows w;
  if (!pick_rows(pd, j, &w)) return 0;
  const double ratio = w.t / w.o;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[w.target]; q < ar->starts[w.target + 1]; ++q) {
    const int c = ar->indices[q];
    if (ar->values[q] != 0.0 && pd->colcnt[c] >= 0 && c != j)
      marks[c] = q - ar->starts[w.target] + 1;
  }
  const int fill = count_fill(pd, w, j, ratio, marks, par->ztol);
  const int spare = lp->acol->maxnnz - lp->acol->starts[lp->acol->nvec];
  if (fill < 0 || fill >= spare || !make_room_row(lp, pd->colcnt, w.target, fill)) {
    clear_marks(pd, w.target, marks);
    return 0;
  }
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) group[ar->indices[q]] = 0;
  // Common columns cancel in the target.
  for (int q = ar->starts[w.pivot]; q < ar->starts[w.pivot + 1]; ++q) {
    const int c = ar->indices[q];
    if (c == j || ar->values[q] == 0.0 || pd->colcnt[c] < 0 || marks[c] <= 0) continue;
    for (int s = ar->starts[w.target]; s < ar->starts[w.target + 1]; ++s)
      if (ar->indices[s] == c && ar->values[s] != 0.0) {
        lp->arow->values[s] = 0.0;
        break;
      }
    zero_in_col(lp, c, w.target);
    --ps->nnzA, --lp->row_nnz[w.target], --pd->colcnt[c];
    marks[c] = -2;
  }
  const double bp = pd->rhs[w.pivot];
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, w.o, pd->rhs, pd->colcnt, 1,
                             w.pivot, j, ps, 0))
    return KG_NOMEM;
  // Both of j's entries leave the count.
  --ps->nvars, --ps->ncons, ps->nnzA -= 2;
  if (pd->cg && j < pd->cg->n) cgraph_delete_vertex(pd->cg, j, 1);
  pd->colcnt[j] = -1;
  --lp->row_nnz[w.target];
  lp->rowflags[w.pivot] |= ROWF_REMOVED;
  lp->rowclass[w.pivot] = RCLS_REMOVED;
  if (pd->cost[j] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[j] * bp / w.o;
  pd->rhs[w.target] -= bp * ratio;
  mipred::flag_unsafe(lp, w.target);
  lp->rowclass[w.target] = RCLS_MIXED;
  // The cancelled columns keep their mark -2 through the merge, which takes
  // unmarked pivot columns for fill-ins: with the mark cleared first, a
  // column that cancelled came back with the pivot's share alone.
  merge_fill(pd, ps, w, j, ratio, marks);
  for (int q = ar->starts[w.target]; q < ar->starts[w.target + 1]; ++q) {
    const int c = ar->indices[q];
    if (marks[c] == -1 && ar->values[q] != 0.0) insert_in_col(pd, c, w.target, ar->values[q]);
  }
  clear_marks(pd, w.target, marks);
  clear_marks(pd, w.pivot, marks);
  return 2;
}

}  // namespace kgub
