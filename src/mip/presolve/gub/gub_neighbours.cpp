// Short neighbour rows of a knapsack row. A binary of the row that lies in
// no set may share a short binary row q with other single columns of the
// row, all of the same sign in both rows. Then either q is dominated by the
// row (its columns cannot reach q's side without breaking the row) and is
// deleted, or q bounds what those columns can contribute to the row: their
// contribution is replaced by that bound, which may make the row redundant
// or give the coefficient tightening a smaller room. The work is bounded:
// columns in at most 10 rows, neighbour rows of at most min(G - S, 5)
// entries, and one neighbour row used per column.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/presolve/gub/gub_tight.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

using mipred::row_coef;
using mipred::row_live;
using mipred::struct_nnz;

constexpr int kMaxNeighbourLen = 5;  // neighbour rows have at most this many entries
constexpr int kMaxColRows = 10;      // columns in more rows are not used
constexpr int kMaxRecorded = 8;      // a neighbour row of 5 entries records at most 5

struct rec {
  double c;  // ao times the coefficient in q
  int k;     // position in r
  bool taken = false;
};

bool neighbour_class(int c) {
  return c == RCLS_BIN_UNIT || c == RCLS_KNAPSACK || c == RCLS_COVER ||
         c == RCLS_PRECEDENCE || c == RCLS_COVER_R;
}

struct nstate {
  predata *pd;
  const prepar *par;
  presize *ps;
  ktight_view &v;
  double alo, ahi;
  int nlo, nhi, G;
  int aF;
  lpdata *lp() const { return pd->lp; }
};

// Records q's columns (all single columns of r of one sign); -1 abandons q.
int record(const nstate &s, int q, int x, double ar_x, rec *out) {
  const lpdata *lp = s.lp();
  const ktight_view &v = s.v;
  const double cx = row_coef(lp, q, x);
  int ao = lp->rowtype[q];
  if (ao == LPD_ROW_EQ) ao = s.aF * ar_x * cx < 0 ? -1 : 1;
  const lmat *ar = lp->arow;
  int n = 0;
  for (int p = ar->starts[q]; p < ar->starts[q + 1]; ++p) {
    const int j = ar->indices[p];
    const double c = ar->values[p];
    if (c == 0.0) continue;
    if (j != x && s.pd->colcnt[j] <= 0) continue;
    const int g = v.group[j];
    if (g <= v.S) return -1;  // in a set group, or not in r
    const int k = v.gpos[g - 1];
    if (k < 0 || v.code[k] == KG_CODE_CONT || n == kMaxRecorded) return -1;
    if (v.val[k] * s.aF * ao * c <= 0) return -1;
    out[n++] = {ao * c, k};
  }
  return n;
}

struct bounds_out {
  double lo, hi;
  int nlo, nhi;
};

bounds_out without(const nstate &s, const rec *rc, int n) {
  bounds_out b{s.alo, s.ahi, s.nlo, s.nhi};
  for (int i = 0; i < n; ++i) {
    const int k = rc[i].k, j = s.v.col[k];
    const double a = s.v.val[k], l = s.pd->lb[j], u = s.pd->ub[j];
    const double mn = a > 0 ? l : u, mx = a > 0 ? u : l;
    if (std::fabs(mn) < KG_INF_TEST) b.lo += a * mn, --b.nlo;
    if (std::fabs(mx) < KG_INF_TEST) b.hi += a * mx, --b.nhi;
  }
  return b;
}

// The bound that q puts on the recorded columns' contribution to r.
double contribution_bound(const nstate &s, rec *rc, int n, double cap) {
  if (cap <= 0) return 0.0;
  double am = 0.0;
  for (int t = 0; t < n; ++t) {
    int best = -1;
    double br = 0.0;
    for (int i = 0; i < n; ++i) {
      if (rc[i].taken) continue;
      const double ratio = std::fabs(s.v.val[rc[i].k] / rc[i].c);
      if (best < 0 || ratio > br) best = i, br = ratio;
    }
    rec &e = rc[best];
    e.taken = true;
    const double ar = s.v.val[e.k];
    const bool last = std::fabs(e.c) >= cap;
    am += last ? cap / std::fabs(e.c) * std::fabs(ar) : std::fabs(ar);
    if (s.aF * ar < 0) am -= std::fabs(s.aF * ar);
    if (last) break;
  }
  return am;
}

enum class nres { next_col, deleted_r, go_on };

// One neighbour row q of column x. The status of a deletion of r in *st.
nres use_row(nstate &s, int q, int x, double ar_x, int *st) {
  const lpdata *lp = s.lp();
  ktight_view &v = s.v;
  rec rc[kMaxRecorded];
  const int n = record(s, q, x, ar_x, rc);
  if (n <= 0) return nres::go_on;
  s.G -= n;
  const int ao = lp->rowtype[q] == LPD_ROW_EQ ? (s.aF * ar_x * row_coef(lp, q, x) < 0 ? -1 : 1)
                                              : lp->rowtype[q];
  double cap = ao * s.pd->rhs[q], sn = 0.0;
  for (int i = 0; i < n; ++i)
    if (rc[i].c < 0) cap -= rc[i].c, sn -= s.aF * v.val[rc[i].k];
  const bounds_out b = without(s, rc, n);
  const bool le = s.aF == LPD_ROW_LE;
  const double bz = le ? s.aF * b.lo + sn : s.aF * b.hi + sn;
  const int cnt = le ? b.nlo : b.nhi;
  const double te = s.par->feastol;
  if (cnt == s.G - v.S && bz > te && cap > te && lp->rowtype[q] != LPD_ROW_EQ) {
    bool dom = true;
    for (int i = 0; i < n; ++i)
      dom = dom && std::fabs(rc[i].c) <= std::fabs(cap / bz * v.val[rc[i].k]);
    if (dom) {
      delete_row(q, s.pd, s.ps, 0, 0, nullptr, nullptr, nullptr, 0, "kgub");
      *v.changed = 1;
      return nres::next_col;
    }
  }
  const double am = contribution_bound(s, rc, n, cap);
  for (int i = 0; i < n; ++i) {
    const int g = v.group[v.col[rc[i].k]] - 1;
    if (v.gpos[g] >= 0) v.gpos[g] = ~v.gpos[g];
  }
  // Only the side the row bounds takes q's bound. The other side keeps the
  // taken columns at their extremes and its count, which then no longer
  // matches the remaining groups: a later neighbour is not judged
  // dominated on a minimum that leaves those columns out. (In
  // -3 x0 - 3 x1 + 2 x2 + 2 x3 <= 1 with x0 + x1 >= 1 taken, x0 = x1 = 1
  // still leaves x2 = x3 = 1, so 2 x2 + 3 x3 <= 4 is no consequence.)
  bool redundant;
  if (le) {
    s.ahi = b.hi - am, s.nhi = b.nhi;
    redundant = s.ahi >= 0 && s.G - v.S == s.nhi;
  } else {
    s.alo = b.lo + am, s.nlo = b.nlo;
    redundant = s.alo <= 0 && s.G - v.S == s.nlo;
  }
  if (redundant) {
    *st = delete_row(v.r, s.pd, s.ps, 1, 0, nullptr, nullptr, nullptr, 0, "kgub");
    return nres::deleted_r;
  }
  ktight_view t;
  t.r = v.r, t.S = v.S, t.G = s.G, t.n = v.n;
  t.col = v.col, t.val = v.val, t.group = v.group, t.gpos = v.gpos, t.code = v.code;
  t.a_lo = &s.alo, t.a_hi = &s.ahi, t.n_lo = &s.nlo, t.n_hi = &s.nhi;
  t.zeroed = v.zeroed, t.changed = v.changed;
  coef_tigth_kgub(0, 0, s.pd, s.par, s.ps, t);
  return nres::next_col;
}

bool usable_col(const nstate &s, int k) {
  const int j = s.v.col[k];
  const predata *pd = s.pd;
  return s.v.val[k] != 0.0 && s.v.code[k] != KG_CODE_CONT && pd->colcnt[j] >= 1 &&
         pd->colcnt[j] <= kMaxColRows && mipred::is_int(pd, j) && pd->lb[j] == 0.0 &&
         pd->ub[j] == 1.0;
}

}  // namespace

int kgub_neighbour_rows(predata *pd, const prepar *par, presize *ps, ktight_view &v, int *deleted) {
  *deleted = 0;
  const lpdata *lp = pd->lp;
  const int cls = lp->rowclass[v.r];
  if (lp->rowtype[v.r] == LPD_ROW_EQ || cls == RCLS_SETPACK || cls == RCLS_SWITCHK ||
      cls == RCLS_SETPACK_R)
    return 0;
  nstate s{pd, par, ps, v, *v.a_lo, *v.a_hi, *v.n_lo, *v.n_hi, v.G, lp->rowtype[v.r]};
  const int lim = std::min(v.G - v.S, kMaxNeighbourLen);
  for (int g = v.S; g < v.G && row_live(lp, v.r); ++g) {
    const int k = v.gpos[g];
    if (k < 0 || !usable_col(s, k)) continue;
    const int x = v.col[k];
    const double ar_x = v.val[k];
    const lmat *ac = lp->acol;
    for (int p = ac->starts[x]; p < ac->starts[x + 1]; ++p) {
      const int q = ac->indices[p];
      if (q == v.r || ac->values[p] == 0.0 || !row_live(lp, q)) continue;
      if (struct_nnz(lp, q) > lim || !neighbour_class(lp->rowclass[q])) continue;
      int st = 0;
      const nres res = use_row(s, q, x, ar_x, &st);
      if (res == nres::deleted_r) {
        *deleted = 1;
        return st;
      }
      if (res == nres::next_col) break;
    }
  }
  return 0;
}

}  // namespace kgub
