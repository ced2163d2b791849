// One-binary-row implication cuts ("ONEBIN").
//
// A row with a binary z besides other terms often leaves, once z takes the
// value that uses up most of the row (its restricting state), too little
// slack for the other terms to leave their bounds. check_onebin_row picks z
// (the binary nearest its restricting state), measures the row's slack with z
// restricting (R1) and free (R0), and files two-term cuts that tie a term's
// distance from its bound to z: a term that alone cannot fit R1, a term that
// only fits without z, or an unbounded term that must make up for z.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"

namespace {

constexpr double kInf28 = 1e28;   // bounds at or beyond it are infinite

bool is_binary(const bnbdata *bnb, int j) {
  return bnb->ip.intmap[j] >= 0 && bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0;
}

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

// Files the cut when violated at x, terms in ascending column order.
int file_pair(cut_ctx *ctx, pair_cut c, const double *x, double viol, int *counter, int limit) {
  if (c.coef[0] * x[c.col[0]] + c.coef[1] * x[c.col[1]] - c.rhs <= viol) return 0;
  if (c.col[0] > c.col[1]) {
    std::swap(c.col[0], c.col[1]);
    std::swap(c.coef[0], c.coef[1]);
  }
  return bnb_add_cut(ctx, limit, 1, 2, c.col, c.coef, ctx->bnb->zero_tol, c.rhs, counter, 0,
                     nullptr, 0, "ONEBIN") == CUT_FILED ? 1 : -1;
}

// Position of the binary that the cuts tie the row to, or -1.
int choose_binary(const bnbdata *bnb, int n, const int *idx, const double *a, double D,
                  const double *x, int nb) {
  int best = -1;
  double wbest = 0;
  for (int k = 0; k < n; ++k) {
    if (a[k] == 0 || !is_binary(bnb, idx[k])) continue;
    if (nb == 1) return k;
    const double w = D * a[k] > 0 ? 1 - x[idx[k]] : x[idx[k]];
    if (w >= 0.99) continue;
    if (best < 0 || w < 0.9 * wbest ||
        (std::fabs(w - wbest) < 0.1 && std::fabs(a[k]) > std::fabs(a[best])))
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

row_slacks measure(int n, const int *idx, const double *a, double D, double b, int z,
                   const double *lb, const double *ub, const double *x) {
  row_slacks s{D * b, D * b, 0, 0, 0, 0, -1, true};
  const double az = D * a[z];
  (az > 0 ? s.R1 : s.R0) -= az;
  for (int k = 0; k < n; ++k) {
    if (k == z || a[k] == 0) continue;
    const int j = idx[k];
    const double ap = D * a[k];
    if (lb[j] <= -kInf28) return s.ok = false, s;
    s.R1 -= ap * lb[j], s.R0 -= ap * lb[j];
    const double r = ub[j] - lb[j];
    if (r > kInf28) ++s.n_inf_range;
    if (ub[j] < kInf28 && ap < 0) s.R1 -= ap * r, s.R0 -= ap * r;
    if (ub[j] >= kInf28 && ap < 0) {
      ++s.n_neg_unb, s.last_neg_unb = k;
      s.Xinf += std::fabs(a[k]) * (x[j] - lb[j]);
    }
    s.M = std::fmax(s.M, std::fabs(a[k]) * r);
  }
  return s;
}

}  // namespace

int check_onebin_row(cut_ctx *ctx, int n, const int *idx, const double *a, double *, int sense,
                     double b, double viol_default, const double *lb, const double *ub,
                     const double *x, int *counter, int limit) {
  const bnbdata *bnb = ctx->bnb;
  const double D = sense < 0 ? -1.0 : 1.0, ft = bnb->feas_tol;
  const double viol = bnb->abscuttol > 0 ? bnb->abscuttol : viol_default;
  const double eps_int = std::fmin(std::fmax(bnb->inttol, 1e-5), 0.001);
  int nb = 0;
  for (int k = 0; k < n; ++k) nb += a[k] != 0 && is_binary(bnb, idx[k]);
  if (nb == 0) return 0;
  const int z = choose_binary(bnb, n, idx, a, D, x, nb);
  if (z < 0) return 0;
  const int zc = idx[z];
  if (x[zc] < eps_int || x[zc] > 1 - eps_int) return 0;
  const bool zpos = D * a[z] > 0;
  const double wz = zpos ? 1 - x[zc] : x[zc], az = std::fabs(a[z]);
  const row_slacks s = measure(n, idx, a, D, b, z, lb, ub, x);
  if (!s.ok) return 0;
  const double room = az - ft * (az + 1);
  auto marked = [&](int j) { return ctx->col_pass && (ctx->col_pass[j] & CUT_MARK_DISAGG); };
  auto mark = [&](int j) { if (ctx->col_pass) ctx->col_pass[j] |= CUT_MARK_DISAGG; };
  if (s.n_neg_unb == 0) {
    int filed = 0;
    if (s.n_inf_range == 0 && s.M > s.R1 + viol + ft) {
      for (int k = 0; k < n; ++k) {
        const int j = idx[k];
        const double aj = std::fabs(a[k]), r = ub[j] - lb[j];
        if (k == z || a[k] == 0 || marked(j) || !(aj * r > s.R1)) continue;
        const double t = r - s.R1 / aj;
        pair_cut c{{0, 0}, {0, 0}, aj * r};
        add_distance(c, 0, j, aj, D * a[k] > 0, lb, ub);
        add_on(c, 1, zc, aj * t, zpos);
        if (c.coef[0] * x[j] + c.coef[1] * x[zc] - c.rhs <= viol) continue;
        mark(j);
        const int rc = file_pair(ctx, c, x, viol, counter, limit);
        if (rc < 0) return filed ? 1 : 0;
        filed |= rc;
      }
      if (filed) return 1;
    }
    for (int k = 0; k < n; ++k) {
      const int j = idx[k];
      const double aj = std::fabs(a[k]), r = ub[j] - lb[j];
      if (k == z || a[k] == 0 || j == zc || marked(j)) continue;
      const double sj = aj * r - s.R0;
      if (!(sj <= 0 && -sj < room)) continue;
      const double d = D * a[k] > 0 ? x[j] - lb[j] : ub[j] - x[j];
      if (!((1 - wz) * (az + sj) / aj - viol > r - d)) continue;
      mark(j);
      pair_cut c{{0, 0}, {0, 0}, aj * r};
      add_distance(c, 0, j, aj, D * a[k] > 0, lb, ub);
      add_on(c, 1, zc, az + sj, zpos);
      const int rc = file_pair(ctx, c, x, viol, counter, limit);
      if (rc < 0) return filed ? 1 : 0;
      filed |= rc;
    }
    return filed;
  }
  if (s.n_neg_unb == 1) {
    const int k = s.last_neg_unb, c_col = idx[k];
    const double ac = std::fabs(a[k]);
    if (!(s.R0 >= 0 && s.R0 < room && ac > 1e-6)) return 0;
    if (!((1 - wz) * (az - s.R0) / ac - viol > x[c_col] - lb[c_col])) return 0;
    pair_cut c{{c_col, 0}, {-ac, 0}, -ac * lb[c_col]};
    add_on(c, 1, zc, az - s.R0, zpos);
    return file_pair(ctx, c, x, viol, counter, limit) > 0 ? 1 : 0;
  }
  return 0;
}
