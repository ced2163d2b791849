// Transfer rows and implied integers, two passes run after the sweeps.
//
// A transfer row reads sum_k a_k x_k <= |a_t| x_t with right-hand side 0
// over non-negative columns: t receives what the others send, so t = 0
// forces them all to 0. An exact big-M row (class 19) a_y y + sum b_k x_k
// <= 0 whose M is exactly the sum of b_k ub(x_k) and which holds t only
// says "y = 0 forces its columns to 0": the columns t carries follow t and
// can leave the row, and M shrinks by their upper contributions so the
// row stays exact.
//
// Implied integers: the kernel's scaling search marks continuous columns
// that every feasible point takes integral. Marks of columns whose bounds
// are not integral (within 1e-5 below, never above an integer) are
// dropped; a marked column of small range whose equality row is integer
// apart from it becomes an integer column of the working model.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;

namespace {

constexpr double kMaxRange = 1.5;  // marked columns of a larger range stay continuous
constexpr double kMarkTol = 1e-5;  // a bound this close below an integer counts as that
                                   // integer (or the feasibility tolerance when larger)
constexpr double kIntTol = 1e-6;   // or the integrality tolerance when larger
constexpr double kBigBound = 1e8;  // bounds beyond this are not checked for integrality

bool transfer_class(int c) { return c == 9 || c == 16 || c == 24 || c == 33; }

// More than two integer values, or continuous.
bool general(predata *pd, int j) {
  return !is_int(pd, j) || static_cast<long long>(ilb(pd, j)) < iub(pd, j) - 1LL;
}

// The carrier column of transfer row i; -1 when the row is none.
int carrier(predata *pd, int i) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  int n = 0, p = 0, last_pos = -1, last_neg = -1;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (pd->colcnt[j] < 0 || ar->values[q] == 0.0) continue;
    if (pd->lb[j] < 0) return -1;
    ++n;
    if (ar->values[q] > 0) ++p, last_pos = q;
    else last_neg = q;
  }
  int tq = -1;
  if (n == p + 1) tq = (n == 2 ? last_pos : last_neg);
  else if (p == 1) tq = last_pos;
  if (tq < 0) return -1;
  const int t = ar->indices[tq];
  const double at = ar->values[tq];
  const int s = lp->rowtype[i];
  const int h = s == -1 ? -1 : s == 1 ? 1 : (at > 0 ? -1 : 1);
  if (std::fabs(pd->rhs[i]) > pd->par.ztol || h * at >= 0) return -1;
  if (pd->colcnt[t] <= 1 || !general(pd, t)) return -1;
  return t;
}

// Sets the coefficient of column j in row i in both matrices.
void set_coef(lpdata *lp, int i, int j, double v) {
  const lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (mipred::live_entry(ar, q, j)) ar->values[q] = v;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (mipred::live_entry(ac, p, i)) ac->values[p] = v;
}

// Drops the entry of column j in row a (its coefficient zeroed).
void drop_entry(predata *pd, presize *ps, int a, int j) {
  set_coef(pd->lp, a, j, 0.0);
  --pd->colcnt[j], --ps->nnzA;
}

// The big-M row a of the carrier: the carried columns leave it. 1 changed.
int reduce_bigm(predata *pd, presize *ps, int a, const std::vector<char> &carried) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  double total = 0.0;
  int y = -1, changed = 0;
  for (int q = ar->starts[a]; q < ar->starts[a + 1]; ++q) {
    const int j = ar->indices[q];
    const double v = ar->values[q];
    if (pd->colcnt[j] < 0 || v == 0.0) continue;
    if (carried[j]) {
      total += pd->ub[j] * v;
      drop_entry(pd, ps, a, j);
      changed = 1;
    } else if (is_bin(pd, j)) {
      y = j;
    }
  }
  if (!changed) return 0;
  flag_unsafe(lp, a);
  lp->rowclass[a] = RCLS_MIXED;
  if (!(total > 0) || y < 0) return 1;
  double jy = 0.0;
  for (int q = ar->starts[a]; q < ar->starts[a + 1]; ++q)
    if (mipred::live_entry(ar, q, y)) jy = ar->values[q];
  const int s = lp->rowtype[a];
  double k = 0.0;
  if (s * jy > 0) {
    k = s == 1 ? jy - total : jy + total;
    pd->rhs[a] += k - jy;
  } else {
    k = s == -1 ? jy - total : jy + total;
  }
  if (std::fabs(k) < pd->par.ztol) {
    drop_entry(pd, ps, a, y);
  } else {
    set_coef(lp, a, y, k);
  }
  return 1;
}

}  // namespace

int check_transfer_cons(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  std::vector<char> carried(lp->n, 0);
  int changed = 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    if (!transfer_class(static_cast<unsigned char>(lp->rowclass[i]))) continue;
    const int t = carrier(pd, i);
    if (t < 0) continue;
    const lmat *ar = lp->arow, *ac = lp->acol;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (j != t && pd->colcnt[j] >= 0 && ar->values[q] != 0.0 && general(pd, j)) carried[j] = 1;
    }
    for (int p = ac->starts[t]; p < ac->starts[t + 1]; ++p) {
      const int a = ac->indices[p];
      if (a == i || ac->values[p] == 0.0 || !row_live(lp, a) || row_nl(lp, a)) continue;
      if (static_cast<unsigned char>(lp->rowclass[a]) != RCLS_VUB_EXACT) continue;
      changed |= reduce_bigm(pd, ps, a, carried);
    }
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) carried[ar->indices[q]] = 0;
  }
  for (int i = 0; changed && i < lp->m; ++i)
    if (row_live(lp, i) && !row_nl(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  return changed ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}

namespace {

// Whether a marked column's bounds still read as integers.
bool integral_bounds(const predata *pd, int j) {
  const double lb = pd->lb[j], ub = pd->ub[j];
  const double mark = std::max(kMarkTol, pd->par.feastol);
  const double itol = std::max(kIntTol, pd->par.inttol);
  if (lb > -kBigBound) {
    const double l = lb < 0 ? std::floor(lb + itol) : std::floor(lb);
    if (!(l <= lb && lb < l + mark)) return false;
  }
  if (ub < kBigBound) {
    double u = std::floor(ub + itol);
    if (ub >= u + 1 - mark) u += 1;
    if (ub > u) return false;
  }
  return true;
}

// Integer columns of each row.
std::vector<int> int_counts(const predata *pd) {
  const lpdata *lp = pd->lp;
  std::vector<int> cnt(lp->m, 0);
  const lmat *ac = lp->acol;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] <= 0 || !is_int(pd, j)) continue;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) ++cnt[ac->indices[p]];
  }
  return cnt;
}

// Whether marked column j may become integer.
bool qualifies(const predata *pd, const presize *ps, int j, const std::vector<int> &cnt) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] != 0.0 && row_live(lp, i) && lp->rowtype[i] == 0 &&
        cnt[i] + 1 == lp->row_nnz[i])
      return true;
  }
  const int cls = lp->colclass ? lp->colclass[j] : 0;
  return (cls == 3 || cls == 4) && ps->nint + 1 == ps->nvars;
}

// A bound the conversion would round lies off the integers by more than
// the feasibility tolerance: the column keeps its mark but stays
// continuous (rounding it either way would cut off points or accept
// points beyond the loaded bound).
bool exact_bounds(const predata *pd, int j) {
  const double f = pd->par.feastol;
  return std::fabs(pd->lb[j] - std::round(pd->lb[j])) <= f &&
         std::fabs(pd->ub[j] - std::round(pd->ub[j])) <= f;
}

}  // namespace

int check_imp_ints(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  if (!pd->impint) return PRESOLVE_PASS_NONE;
  for (int j = 0; j < lp->n; ++j)
    if (pd->colcnt[j] >= 0 && !is_int(pd, j) && pd->impint[j] && pd->lb[j] != pd->ub[j] &&
        !integral_bounds(pd, j))
      pd->impint[j] = 0;
  std::vector<int> cnt = int_counts(pd);
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] < 0 || is_int(pd, j) || !pd->impint[j] || col_nl(lp, j)) continue;
    if (pd->lb[j] < 0 || !(pd->ub[j] - pd->lb[j] < kMaxRange) || !exact_bounds(pd, j)) continue;
    if (!qualifies(pd, ps, j, cnt)) continue;
    const int r = mip_make_j_int(j, pd, &pd->prestate.stack, &pd->par, ps);
    if (r == 3) return PRESOLVE_PASS_NOMEM;
    if (r != 1) continue;
    changed = 1;
    const lmat *ac = lp->acol;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) ++cnt[ac->indices[p]];
  }
  return changed ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
}
