// One-binary-row implication cuts ("ONEBIN").
//
// A row with a binary z besides other terms often leaves, once z takes the
// value that uses up most of the row (its restricting state), too little
// slack for the other terms to leave their bounds. With several binaries
// the row is first tried for binaries that force it (cut_onebin_force.cpp).
// Otherwise check_onebin_row picks z (the binary nearest its restricting
// state), measures the row's slack with z restricting (R1) and free (R0),
// and files cuts that tie the other terms to z: two-term cuts for a term
// that alone cannot fit R1 or that only fits without z, an aggregated cut
// over negative terms that together must make up for z, and cuts over
// unbounded negative terms that must do the same.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mip/cuts/cut_onebin.h"

namespace {

constexpr double kInf28 = 1e28;   // bounds at or beyond it are infinite
constexpr double kMinCoef = 1e-6; // smaller coefficients cannot carry an aggregated cut

// A two-term less-or-equal cut being built over x_j and z.
struct pair_cut {
  int col[2];
  double coef[2];
  double rhs;
};

// cd * d_j, where d_j is the distance of x_j from its min-activity bound.
void add_distance(pair_cut &c, int slot, int j, double cd, bool pos, const double *lb,
                  const double *ub) {
  c.col[slot] = j;
  c.coef[slot] = pos ? cd : -cd;
  c.rhs += pos ? cd * lb[j] : -cd * ub[j];
}

// cz * on_z, with on_z = z (zpos) or 1 - z.
void add_on(pair_cut &c, int slot, int z, double cz, bool zpos) {
  c.col[slot] = z;
  c.coef[slot] = zpos ? cz : -cz;
  if (!zpos) c.rhs -= cz;
}

// Files the cut when violated at x, terms in ascending column order;
// 1 filed, 0 not violated, -1 the funnel did not file it.
int file_pair(const onebin_row &R, pair_cut c) {
  const double *x = R.x;
  if (c.coef[0] * x[c.col[0]] + c.coef[1] * x[c.col[1]] - c.rhs <= R.viol) return 0;
  if (c.col[0] > c.col[1]) {
    std::swap(c.col[0], c.col[1]);
    std::swap(c.coef[0], c.coef[1]);
  }
  return bnb_add_cut(R.ctx, R.limit, 1, 2, c.col, c.coef, R.ctx->view.zero_tol, c.rhs, R.counter,
                     0, nullptr, 0, "ONEBIN") == CUT_FILED ? 1 : -1;
}

// Position of the binary that the cuts tie the row to, or -1.
int choose_binary(const onebin_row &R, int nb) {
  int best = -1;
  double wbest = 0;
  for (int k = 0; k < R.n; ++k) {
    if (R.a[k] == 0 || !R.binary(k)) continue;
    if (nb == 1) return k;
    const double w = R.ap(k) > 0 ? 1 - R.x[R.idx[k]] : R.x[R.idx[k]];
    if (w >= 0.99) continue;
    if (best < 0 || w < 0.9 * wbest ||
        (std::fabs(w - wbest) < 0.1 && std::fabs(R.a[k]) > std::fabs(R.a[best])))
      best = k, wbest = w;
  }
  return best;
}

// Slacks of the row with z restricting (R1) and free (R0).
struct row_slacks {
  double R1, R0, M, Xinf;
  int n_inf_range, n_neg_unb, last_neg_unb;
  bool ok;
};

row_slacks measure(const onebin_row &R, int z) {
  row_slacks s{R.b, R.b, 0, 0, 0, 0, -1, true};
  const double az = R.ap(z);
  (az > 0 ? s.R1 : s.R0) -= az;
  for (int k = 0; k < R.n; ++k) {
    if (k == z || R.a[k] == 0) continue;
    const int j = R.idx[k];
    const double ap = R.ap(k), lo = R.lb[j], up = R.ub[j];
    if (lo <= -kInf28) return s.ok = false, s;
    s.R1 -= ap * lo, s.R0 -= ap * lo;
    const double r = up - lo;
    if (r > kInf28) ++s.n_inf_range;
    if (up < kInf28 && ap < 0) s.R1 -= ap * r, s.R0 -= ap * r;
    if (up >= kInf28 && ap < 0) {
      ++s.n_neg_unb, s.last_neg_unb = k;
      s.Xinf += std::fabs(R.a[k]) * (R.x[j] - lo);
    }
    s.M = std::fmax(s.M, std::fabs(R.a[k]) * r);
  }
  return s;
}

// The binary z with its state at the point.
struct chosen {
  int k;       // position
  int col;     // column
  bool pos;    // restricting state z = 1 (else z = 0)
  double w;    // distance from the restricting state
  double a;    // |a_z|
  double room; // |a_z| less the feasibility margin
};

// Step over terms that alone cannot fit the slack left with z restricting:
// 1 when cuts were filed, 0 none, -1 the funnel refused before any was filed.
int pairwise_restricting(const onebin_row &R, const chosen &z, const row_slacks &s) {
  int filed = 0;
  for (int k = 0; k < R.n; ++k) {
    const int j = R.idx[k];
    const double aj = std::fabs(R.a[k]), r = R.ub[j] - R.lb[j];
    if (k == z.k || R.a[k] == 0 || R.marked(k) || !(aj * r > s.R1)) continue;
    pair_cut c{{0, 0}, {0, 0}, aj * r};
    add_distance(c, 0, j, aj, R.ap(k) > 0, R.lb, R.ub);
    add_on(c, 1, z.col, aj * (r - s.R1 / aj), z.pos);
    if (c.coef[0] * R.x[j] + c.coef[1] * R.x[z.col] - c.rhs <= R.viol) continue;
    R.mark(k);
    const int rc = file_pair(R, c);
    if (rc < 0) return filed ? 1 : -1;
    filed |= rc;
  }
  return filed;
}

// Step over terms that fit the slack only while z is free (results as above).
int pairwise_free(const onebin_row &R, const chosen &z, const row_slacks &s) {
  int filed = 0;
  for (int k = 0; k < R.n; ++k) {
    const int j = R.idx[k];
    const double aj = std::fabs(R.a[k]), r = R.ub[j] - R.lb[j];
    if (k == z.k || R.a[k] == 0 || j == z.col || R.marked(k)) continue;
    const double sj = aj * r - s.R0;
    if (!(sj <= 0 && -sj < z.room)) continue;
    if (!((1 - z.w) * (z.a + sj) / aj - R.viol > r - R.dist(k))) continue;
    R.mark(k);
    pair_cut c{{0, 0}, {0, 0}, aj * r};
    add_distance(c, 0, j, aj, R.ap(k) > 0, R.lb, R.ub);
    add_on(c, 1, z.col, z.a + sj, z.pos);
    const int rc = file_pair(R, c);
    if (rc < 0) return filed ? 1 : -1;
    filed |= rc;
  }
  return filed;
}

// The aggregated cut being built: sum over S of a'_j x_j + cz on_z <= rhs.
struct aggregate {
  double R;    // slack left with the members at their largest activity
  double C;    // sum over S of a'_j (x_j - lb_j)
  double rhs;  // sum over S of a'_j lb_j
  int size;    // members
};

void take_member(const onebin_row &R, aggregate &g, int k) {
  const int j = R.idx[k];
  R.coef[k] = R.ap(k);
  g.R -= std::fabs(R.a[k]) * (R.ub[j] - R.lb[j]);
  g.C += R.ap(k) * (R.x[j] - R.lb[j]);
  g.rhs += R.ap(k) * R.lb[j];
  ++g.size;
}

// Aggregated cut over negative terms: those at their lower bound whose
// range fits the slack, then the least active others until the cut is violated.
int aggregated_cut(const onebin_row &R, const chosen &z, double R0, sortar *pairs, int pairs_cap) {
  const double ft = R.ctx->view.feas_tol;
  const bool usable = pairs && 2 * R.n < pairs_cap;
  std::fill(R.coef, R.coef + R.n, 0.0);
  aggregate g{R0, 0, 0, 0};
  int np = 0;
  for (int k = 0; k < R.n; ++k) {
    const int j = R.idx[k];
    if (k == z.k || j == z.col || !(R.ap(k) < 0)) continue;
    const double aj = std::fabs(R.a[k]);
    if (std::fabs(R.x[j] - R.lb[j]) < ft && aj * (R.ub[j] - R.lb[j]) - g.R <= 0 && aj > kMinCoef)
      take_member(R, g, k);
    else if (usable && aj > kMinCoef)
      pairs[np++] = sortar{k, aj * (R.x[j] - R.lb[j])};
  }
  auto violated = [&] { return (1 - z.w) * (z.a - g.R) + g.C > R.viol; };
  if (g.R > 0 && g.R > z.room && np > 0) {
    std::qsort(pairs, np, sizeof(sortar), compare_sortar);
    for (int t = 0; t < np; ++t) {
      const int k = pairs[t].index, j = R.idx[k];
      if (std::fabs(R.a[k]) * (R.ub[j] - R.lb[j]) <= g.R) take_member(R, g, k);
      if (z.room > g.R && violated()) break;
    }
  }
  if (!(g.R >= 0 && g.R < z.room && g.size > 0 && violated())) return 0;
  const double cz = z.a - g.R;
  R.coef[z.k] = z.pos ? cz : -cz;
  return onebin_file_all(R, z.pos ? g.rhs : g.rhs - cz) > 0 ? 1 : 0;
}

// One unbounded negative term must make up for z on its own.
int single_unbounded_cut(const onebin_row &R, const chosen &z, const row_slacks &s) {
  const int k = s.last_neg_unb, c_col = R.idx[k];
  const double ac = std::fabs(R.a[k]);
  if (!(s.R0 >= 0 && s.R0 < z.room && ac > kMinCoef)) return 0;
  if (!((1 - z.w) * (z.a - s.R0) / ac - R.viol > R.x[c_col] - R.lb[c_col])) return 0;
  pair_cut c{{c_col, 0}, {-ac, 0}, -ac * R.lb[c_col]};
  add_on(c, 1, z.col, z.a - s.R0, z.pos);
  return file_pair(R, c) > 0 ? 1 : 0;
}

// Several unbounded negative terms must together make up for z.
int unbounded_terms_cut(const onebin_row &R, const chosen &z, const row_slacks &s) {
  if (!(s.R0 >= 0 && s.R0 < z.room && (1 - z.w) * (z.a - s.R0) - R.viol > s.Xinf)) return 0;
  std::fill(R.coef, R.coef + R.n, 0.0);
  double rhs = 0;
  for (int k = 0; k < R.n; ++k) {
    const int j = R.idx[k];
    if (k == z.k || R.a[k] == 0 || !(R.lb[j] > -kInf28 && R.ub[j] >= kInf28 && R.ap(k) < 0))
      continue;
    const double aj = std::fabs(R.a[k]);
    if (aj < kMinCoef) return 0;
    R.coef[k] = -aj, rhs -= aj * R.lb[j];
  }
  const double cz = z.a - s.R0;
  R.coef[z.k] = z.pos ? cz : -cz;
  return onebin_file_all(R, z.pos ? rhs : rhs - cz) > 0 ? 1 : 0;
}

// Steps after the choice of z; the result of check_onebin_row.
int tie_to_binary(const onebin_row &R, const chosen &z, sortar *pairs, int pairs_cap) {
  const row_slacks s = measure(R, z.k);
  if (!s.ok) return 0;
  if (s.n_neg_unb == 1) return single_unbounded_cut(R, z, s);
  if (s.n_neg_unb > 1) return unbounded_terms_cut(R, z, s);
  // A refusal of the funnel ends the row.
  if (s.n_inf_range == 0 && s.M > s.R1 + R.viol + R.ctx->view.feas_tol)
    if (const int rc = pairwise_restricting(R, z, s)) return rc > 0 ? 1 : 0;
  if (const int rc = pairwise_free(R, z, s)) return rc > 0 ? 1 : 0;
  return aggregated_cut(R, z, s.R0, pairs, pairs_cap);
}

}  // namespace

int onebin_file_all(const onebin_row &R, double rhs) {
  double act = 0;
  for (int k = 0; k < R.n; ++k) act += R.coef[k] * R.x[R.idx[k]];
  if (!(act - rhs > R.viol)) return 0;
  return bnb_add_cut(R.ctx, R.limit, 1, R.n, R.idx, R.coef, R.ctx->view.zero_tol, rhs, R.counter,
                     0, nullptr, 0, "ONEBIN") == CUT_FILED ? 1 : -1;
}

int check_onebin_row(cut_ctx *ctx, int n, const int *idx, const double *a, double *coef_out,
                     int sense, double b, double viol_default, const double *lb, const double *ub,
                     const double *x, int *counter, int limit, int *list, int list_cap,
                     sortar *pairs, int pairs_cap) {
  const search_view &sv = ctx->view;
  const double D = sense < 0 ? -1.0 : 1.0;
  const onebin_row R{ctx, n, idx, a, D, D * b, lb, ub, x,
                     sv.abs_cut_tol > 0 ? sv.abs_cut_tol : viol_default, counter, limit, coef_out};
  int nb = 0;
  for (int k = 0; k < n; ++k) nb += a[k] != 0 && R.binary(k);
  if (nb == 0) return 0;
  if (nb >= 2) {
    int own[1000];  // the list when the caller lends none
    const int forced =
        list ? onebin_forcing_cuts(R, list, list_cap) : onebin_forcing_cuts(R, own, 1000);
    if (forced >= 0) return forced;
  }
  const int zk = choose_binary(R, nb);
  if (zk < 0) return 0;
  const double eps_int = std::fmin(std::fmax(sv.int_tol, 1e-5), 0.001);
  const int zc = idx[zk];
  if (x[zc] < eps_int || x[zc] > 1 - eps_int) return 0;
  const bool zpos = R.ap(zk) > 0;
  const double az = std::fabs(a[zk]);
  const chosen z{zk, zc, zpos, zpos ? 1 - x[zc] : x[zc], az, az - sv.feas_tol * (az + 1)};
  return tie_to_binary(R, z, pairs, pairs_cap);
}
