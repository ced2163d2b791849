// A cover inequality checked against the other pure-binary knapsack rows
// (classes 2 and 23) that contain all of its columns.
//
// The cut is a plain cover inequality over binary literals (coefficient +1
// for x, -1 for 1 - x): at most |C| - 1 of them are 1. Another row read as
// sum a_l l <= N over its literals l (negative coefficients complemented, N
// raised to the least activity that the row excludes) can make it stronger:
//  - when the cut's literals (with the same orientation in that row) reach
//    T >= N there, they cover that row too, so members may leave while the
//    rest still reach N; and the row's other literals may join as extended
//    members when their coefficient is at least the largest member's v
//    (and one of them already at v + N - T, since it replaces a member of
//    coefficient at most v and keeps N);
//  - when T < N but the cut holds anyway (it covers its own row), any of
//    the row's other literals of coefficient at least v - T + N may join:
//    each of them that enters a |C|-subset replaces a member of at most v
//    and adds at least N - T.
// Rows are looked at in the order their columns meet them, at most 100 of
// them; after a row added terms the rest are passed over, and a row holding
// a cut column against its orientation after one along it ends the check.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_cover.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr int kMaxRows = 100;  // rows listed per check

bool binary(const double *lb, const double *ub, int j) { return lb[j] == 0.0 && ub[j] == 1.0; }

// The cut being reworked; pos[j] = 1 + term position while j is in it.
struct cover_cut {
  int *nnz;
  int *ind;
  double *coef;
  double *rhs;
  int room;  // terms the arrays hold
  int *pos;  // per column (the generator's column scratch, zero between uses)
};

// Reads row i in <= form over literals: capacity N (raised by 1 on a row
// of integral activity, else by the feasibility margin). False when a column is not binary.
bool row_capacity(const search_view &sv, const double *lb, const double *ub, int i, double *N,
                  double *sigma) {
  const lpdata &lp = *sv.lp;
  const lmat *ar = lp.arow;
  *sigma = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  double cap = *sigma * sv.rhs[i];
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = *sigma * ar->values[p];
    if (lb[j] == ub[j]) {
      cap -= a * lb[j];
      continue;
    }
    if (!binary(lb, ub, j)) return false;
    if (a < 0) cap -= a;
  }
  *N = (lp.rowflags[i] & ROWF_INTCOEF) ? cap + 1 : cap + (std::fabs(cap) + 1) * sv.feas_tol;
  return true;
}

void add_literal(cover_cut &c, int j, double a) {
  c.ind[*c.nnz] = j;
  c.coef[*c.nnz] = a > 0 ? 1.0 : -1.0;
  if (a < 0) *c.rhs -= 1;
  c.pos[j] = ++*c.nnz;
}

void compact(cover_cut &c) {
  int w = 0;
  for (int t = 0; t < *c.nnz; ++t) {
    c.pos[c.ind[t]] = 0;
    if (c.coef[t] == 0.0) continue;
    c.ind[w] = c.ind[t], c.coef[w] = c.coef[t];
    c.pos[c.ind[w]] = w + 1;
    ++w;
  }
  *c.nnz = w;
}

// Largest row coefficient among the cut's ordinary members (pos > 0) in
// row i: its column (-1 when none) and *v its magnitude.
int largest_member(const search_view &sv, const double *lb, const double *ub, int i,
                   const cover_cut &c, double *v) {
  const lmat *ar = sv.lp->arow;
  int best = -1;
  *v = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (c.pos[j] <= 0 || lb[j] == ub[j]) continue;
    const double w = std::fabs(ar->values[p]);
    if (best < 0 || w > *v) best = j, *v = w;
  }
  return best;
}

// Works row i into the cut; -1 when the row is not usable, -2 when it ends
// the check (a cut column against the row's orientation after one along
// it), else 1 when the cut changed (2 when terms were added), 0 when not.
int use_row(const search_view &sv, const double *lb, const double *ub, int i, cover_cut &c) {
  double N = 0, sigma = 1;
  if (!row_capacity(sv, lb, ub, i, &N, &sigma)) return -1;
  const lmat *ar = sv.lp->arow;
  double T = 0, F = 1e300, v = 0, E = 0;
  int inside = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (lb[j] == ub[j]) continue;
    const double a = sigma * ar->values[p], w = std::fabs(a);
    if (!c.pos[j]) {
      E = std::fmax(E, w);
      continue;
    }
    // A literal oriented the other way: the row is not used, and when an
    // agreeing one came before it the whole check ends.
    if (a * c.coef[c.pos[j] - 1] <= 0) return inside > 0 ? -2 : -1;
    ++inside, T += w, F = std::fmin(F, w), v = std::fmax(v, w);
  }
  if (inside != *c.nnz) return -1;
  int changed = 0;
  double threshold = 0;
  if (T >= N) {
    if (N <= T - F) {
      for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
        const int j = ar->indices[p];
        const double w = std::fabs(ar->values[p]);
        if (!c.pos[j] || lb[j] == ub[j] || !(T - w >= N)) continue;
        double &cf = c.coef[c.pos[j] - 1];
        if (cf > 0) *c.rhs -= 1;
        cf = 0, T -= w, changed = 1;
      }
      compact(c);
      v = 0;
      for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
        if (c.pos[ar->indices[p]]) v = std::fmax(v, std::fabs(ar->values[p]));
    }
    if (!(N > T - v)) return changed;
    threshold = v + N - T;  // one literal from here, the others from v
  } else {
    if (!(N <= E - v + T)) return changed;
    threshold = v - T + N;
  }
  const int before = *c.nnz;
  const bool covers = T >= N;
  for (int p = ar->starts[i]; p < ar->starts[i + 1] && *c.nnz < c.room; ++p) {
    const int j = ar->indices[p];
    if (c.pos[j] || lb[j] == ub[j]) continue;
    const double a = sigma * ar->values[p], w = std::fabs(a);
    if (!(w >= threshold)) continue;
    add_literal(c, j, a);
    if (!(w < v)) {
      c.pos[j] = -c.pos[j];  // an extended member
      continue;
    }
    // Member swap: the literal replaces the largest ordinary member, which
    // stays in the cut as an extended member; the ordinary members still
    // reach N, and every extended member is at least as large as they are.
    const int big = largest_member(sv, lb, ub, i, c, &v);
    if (big < 0) break;
    c.pos[big] = -c.pos[big];
    T += w - v;
    largest_member(sv, lb, ub, i, c, &v);
    threshold = covers ? v + N - T : v - T + N;
  }
  for (int t = 0; t < *c.nnz; ++t) c.pos[c.ind[t]] = t + 1;
  return *c.nnz > before ? 2 : changed;
}

}  // namespace

int check_cover_with_nallknaps(const search_view &sv, const double *col_lb, const double *col_ub,
                               int src_row, int *nnz, int *ind, double *coef, double *rhs,
                               int room, int *col_mark) {
  const lpdata &lp = *sv.lp;
  if (!lp.acol || !lp.arow || !lp.rowclass || *nnz < 2) return 0;
  const int n = lp.n;
  // Only plain covers over binaries: coefficients +-1, right-hand side |C| - 1 less the
  // complements.
  double expect = *nnz - 1;
  for (int t = 0; t < *nnz; ++t) {
    if (ind[t] < 0 || ind[t] >= n || !binary(col_lb, col_ub, ind[t])) return 0;
    if (std::fabs(coef[t]) != 1.0) return 0;
    if (coef[t] < 0) expect -= 1;
  }
  if (std::fabs(*rhs - expect) > 1e-9) return 0;
  cover_cut c{nnz, ind, coef, rhs, room, col_mark};
  for (int t = 0; t < *nnz; ++t) col_mark[ind[t]] = t + 1;
  int rows[kMaxRows], count[kMaxRows], nrows = 0;
  for (int t = 0; t < *nnz; ++t) {
    const lmat *ac = lp.acol;
    for (int p = ac->starts[ind[t]]; p < ac->starts[ind[t] + 1]; ++p) {
      const int i = ac->indices[p], cls = lp.rowclass[i];
      if (i == src_row || (cls != RCLS_KNAPSACK && cls != RCLS_BIN_1NU) ||
          lp.rowtype[i] == LPD_ROW_FREE)
        continue;
      int q = 0;
      while (q < nrows && rows[q] != i) ++q;
      if (q == nrows) {
        if (nrows == kMaxRows) continue;
        rows[nrows] = i, count[nrows++] = 0;
      }
      ++count[q];
    }
  }
  const int first_nnz = *nnz;
  int result = 0;
  for (int q = 0; q < nrows; ++q) {
    if (count[q] != first_nnz) continue;
    const int r = use_row(sv, col_lb, col_ub, rows[q], c);
    if (r == -2) break;
    if (r > 0) result = 1;
    if (r == 2) break;
  }
  for (int t = 0; t < *nnz; ++t) col_mark[ind[t]] = 0;
  return result;
}
