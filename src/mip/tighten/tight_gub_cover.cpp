// GUB-cover tightening of the root pass (check_gub_cover_rows).
//
// When every column of one side of a row is linked to a binary (at 0 while
// the binary's literal is off) and all those binaries lie in one GUB, at
// most one binary's columns are non-zero: that side is worth at most B, the
// largest per-binary sum of coefficient times upper bound. The columns of
// the other side must then make up the rest of the row, which bounds each of
// them from above. Rows come flagged by the root set-up's GUB-cover scan.
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_ivb.h"
#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace {

constexpr double kInf28 = 1e28;  // bounds at or beyond are infinite

bool cover_class(int c) {
  return c == 9 || c == 16 || c == 24 || c == 25 || c == 28 || c == 33 || c == 36;
}

// GUB (its row) of the binary behind link code v, -1 none.
int link_gub(const bnbdata *b, int v) {
  bool comp = false;
  const int y = ivb_link_binary(v, b->lp.n, &comp);
  if (y < 0) return -1;
  const int c = b->colrow_work[y];
  if (!comp && c > 0) return c - 1;
  if (comp && c < 0) return -c - 1;
  return -1;
}

// Binary of column j when it is linked (lower bound 0, no ratio), else -1.
int linked_binary(const bnbdata *b, int j, const double *lo) {
  const int v = b->ivb_col[j];
  if (v == 0 || std::abs(v) > 2 * b->lp.n || lo[j] != 0.0) return -1;
  if (b->ivb_ratio && b->ivb_ratio[j] != 0.0) return -1;
  bool comp = false;
  return ivb_link_binary(v, b->lp.n, &comp);
}

struct row_sums {
  double h = 0;            // rhs less the finite lower-bound activity
  int cnt[2] = {0, 0};     // unfixed columns: [0] a > 0, [1] a < 0
  int linked[2] = {0, 0};  // of them linked with lower bound 0
  bool inflo[2] = {false, false};  // a column of the side has an infinite lower bound
};

row_sums sum_row(const bnbdata *b, const colview &r, double rhs, const double *lo,
                 const double *up) {
  row_sums s;
  s.h = rhs;
  for (int q = 0; q < r.len; ++q) {
    const int j = r.rows[q];
    const double a = r.vals[q];
    if (lo[j] >= -kInf28) s.h -= a * lo[j];
    if (lo[j] == up[j] || a == 0.0) continue;
    const int side = a > 0 ? 0 : 1;
    ++s.cnt[side];
    s.linked[side] += linked_binary(b, j, lo) >= 0;
    s.inflo[side] = s.inflo[side] || lo[j] < -kInf28;
  }
  return s;
}

// Largest per-binary sum of dir * a * up over the side's columns, all of one
// GUB; -1 when the side does not qualify. mark (zero on entry and exit)
// numbers the binaries met; scratch holds their sums.
double side_bound(const bnbdata *b, const colview &r, int side, const double *lo, const double *up,
                  int *mark, double *scratch, int *bins) {
  int nb = 0, g0 = -1;
  double best = -1;
  bool ok = true;
  for (int q = 0; q < r.len && ok; ++q) {
    const int j = r.rows[q];
    const double a = r.vals[q];
    if (lo[j] == up[j] || a == 0.0 || (a > 0 ? 0 : 1) != side) continue;
    const int y = linked_binary(b, j, lo), g = y >= 0 ? link_gub(b, b->ivb_col[j]) : -1;
    if (g < 0 || (g0 >= 0 && g != g0) || up[j] > kInf28) {
      ok = false;
      break;
    }
    g0 = g;
    if (!mark[y]) bins[nb] = y, scratch[nb] = 0.0, mark[y] = ++nb;
    scratch[mark[y] - 1] += std::fabs(a) * up[j];
  }
  for (int t = 0; t < nb; ++t) {
    if (ok) best = std::max(best, scratch[t]);
    mark[bins[t]] = 0;
  }
  return ok && nb >= 2 ? std::max(best, 0.0) : -1;
}

// Upper bound F for column j of the other side; 1 when it moved.
int lower_upper(bnbdata *b, int j, double F, double *lo, double *up, double gtol) {
  if (!(up[j] > F + gtol) || F < lo[j] - gtol) return 0;  // a crossing is left to the row tests
  const int k = ipos(b, j);
  if (k < 0) {
    lpdata_update_row_lp_ubound(&b->lp, j, up[j], F);
    up[j] = F;
    return 1;
  }
  const double nu = lo[j] + std::trunc(F - lo[j] + b->inttol);
  if (!(nu < b->ip.iub[k]) || nu < b->ip.ilb[k]) return 0;
  const int v = static_cast<int>(nu);
  lpdata_update_row_ubound(&b->lp, j, b->ip.iub[k], v);
  b->ip.iub[k] = v;
  up[j] = v;
  return 1;
}

}  // namespace

int check_gub_cover_rows(bnbdata *bnb, double *lo, double *up, double *scratch) {
  if (!bnb->colrow_work || bnb->n_gub == 0 || !bnb->ivb_col || !scratch) return 0;
  tight_state *t = tight_get(bnb);
  if (!t) return 0;
  const lpdata &lp = bnb->lp;
  const double gtol = std::max(1e-5, bnb->feas_tol);
  int *mark = t->rc_colmark;     // zero between calls
  int *bins = t->rc_counted;     // scratch list of binaries (zero again on exit)
  int changed = 0;
  for (int i = 0; i < lp.m; ++i) {
    if (!(lp.rowflags[i] & (IVB_ROW_GUBCOVER | IVB_ROW_SHAREGUB)) || !cover_class(row_class(lp, i)))
      continue;
    const int type = lp.rowtype[i];
    const colview r = row(lp, i);
    const row_sums s = sum_row(bnb, r, bnb->rhs[i], lo, up);
    for (int side = 0; side < 2; ++side) {
      const bool applies = side == 0 ? (type == LPD_ROW_GE || type == LPD_ROW_EQ)
                                     : (type == LPD_ROW_LE || type == LPD_ROW_EQ);
      if (!applies || s.cnt[side] < 2 || s.linked[side] != s.cnt[side] || s.inflo[1 - side])
        continue;
      const double B = side_bound(bnb, r, side, lo, up, mark, scratch, bins);
      if (B < 0) continue;
      for (int q = 0; q < r.len; ++q) {
        const int j = r.rows[q];
        const double a = r.vals[q];
        if (lo[j] == up[j] || a == 0.0 || (a > 0 ? 0 : 1) == side) continue;
        const double F = lo[j] + (side == 0 ? s.h - B : s.h + B) / a;
        changed |= lower_upper(bnb, j, F, lo, up, gtol);
      }
    }
  }
  std::fill(bins, bins + lp.n, 0);
  return changed;
}
