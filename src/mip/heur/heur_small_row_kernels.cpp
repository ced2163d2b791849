// Rounding kernels for small rows, run on a work point with its slacks and
// running objective: round_4_vars_all flips binaries of classes 17 to 20
// whose value costs objective and repairs the few rows a flip violates with
// one-direction columns; round_conts moves every one-direction column toward
// its cheaper bound as far as its rows allow; round_d2_vars rounds listed
// class-12 columns up or down, down moves paid for by pushing the other
// columns of the rows they worsen to their finite model bounds. None of them
// hands a point over.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxViolated = 12;   // a flip with this many violated rows is passed over
constexpr int kMaxRepairRows = 10; // a flip with this many is not repaired
constexpr int kMaxPlanned = 100;   // planned repair moves per flip

// Moves column j to v by hand (the kernels' own move, as update_xj).
void move_col(heur_ctx *h, double *p, double *s, double *obj, int j, double v) {
  update_xj(j, h, p, s, obj, v);
}

bool broken(int d, double s, double t) { return (d > 0 && s < -t) || (d < 0 && s > t); }

struct planned {
  int n = 0;
  int col[kMaxPlanned];
  double val[kMaxPlanned];
};

// Step 6 of round_4_vars_all for one row: plans moves; false passes U over.
bool plan_row_repair(heur_ctx *h, const double *p, int i, double &s, double tol, double Z,
                     double &D, planned &pl) {
  const int d = heur_eff_sense(h, i);
  if (!broken(d, s, tol / 10)) return true;
  for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0) continue;
    const int c = h->col_class[k];
    if ((c != 3 && c != 4) || h->col_lb[k] == h->col_ub[k]) continue;
    const double a = h->row_val[t], x0 = p[k];
    double w = c == 4 ? std::fmax(0.0, std::fmin(s / a, h->col_ub[k] - x0))
                      : std::fmin(0.0, std::fmax(s / a, h->col_lb[k] - x0));
    const int q = h->col_int_index[k];
    if (q >= 0 && w > 0)
      w = std::fmax(0.0, std::fmin(double(h->int_ub[q]), std::ceil(x0 + w)) - x0);
    if (q >= 0 && w < 0)
      w = std::fmin(0.0, std::fmax(double(h->int_lb[q]), std::trunc(x0 + w)) - x0);
    const double dc = h->obj_sign * h->cost[k] * w;
    if (!(Z > D + dc)) continue;
    if (pl.n >= kMaxPlanned) return false;
    D += dc;
    pl.col[pl.n] = k, pl.val[pl.n] = x0 + w, ++pl.n;
    s -= a * w;
    if (!broken(d, s, tol / 10)) return true;
  }
  return !broken(d, s, tol);
}

void flip_binary(heur_ctx *h, double *p, double *s, double *obj, double tol, double Z, int U) {
  const double W = h->obj_sign * h->cost[U];
  const int c = h->col_class[U];
  double target;
  if ((c == 17 || c == 19) && p[U] == 1.0 && W > h->zero_tol)
    target = 0.0;
  else if ((c == 18 || c == 20) && p[U] == 0.0 && W < -h->zero_tol)
    target = 1.0;
  else
    return;
  double D = W * (target - p[U]);
  const int b = h->col_start[U], e = b + heur_col_len(h, U);
  int nviol = 0;
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    if (broken(heur_eff_sense(h, i), s[i] + h->col_val[t] * (p[U] - target), tol) &&
        ++nviol >= kMaxViolated)
      return;
  }
  if (nviol == 0) {
    if (Z > D) move_col(h, p, s, obj, U, target);
    return;
  }
  if (nviol >= kMaxRepairRows) return;
  planned pl;
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    double si = s[i] + h->col_val[t] * (p[U] - target);
    if (!plan_row_repair(h, p, i, si, tol, Z, D, pl)) return;
  }
  if (!(Z > D) || pl.n == 0) return;
  move_col(h, p, s, obj, U, target);
  for (int q = 0; q < pl.n; ++q) move_col(h, p, s, obj, pl.col[q], pl.val[q]);
}

}  // namespace

int round_4_vars_all(heur_ctx *h, double *p, double *s, double *obj, double tol) {
  const double Z = -(std::fabs(*obj) + 1) * 1e-6;
  for (int q = 0; q < h->nint; ++q) {
    const int U = h->int_cols[q];
    if (!heur_is_binary(h, U) || !heur_in_block(h, U)) continue;
    flip_binary(h, p, s, obj, tol, Z, U);
  }
  return 1;
}

namespace {

// Moves column j of one-sided class c toward its cheaper bound as far as its
// rows allow (round_conts' step for one column).
void round_one_cont(heur_ctx *h, double *p, double *s, double *obj, const double *ref, int j,
                    int c) {
  const int q = h->col_int_index[j];
  if (q >= 0) {
    const double bound = c == 3 ? h->int_lb[q] : h->int_ub[q];
    if (!(std::fabs(ref[j] - bound) <= h->int_tol)) return;
  }
  const double m = h->obj_sign * h->cost[j];
  double o = m > 0 ? p[j] - h->col_lb[j] : (m < 0 ? p[j] - h->col_ub[j] : 0.0);
  if (std::fabs(o) <= 1e-6) return;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    const double a = h->col_val[t];
    if (i < 0 || a == 0.0 || h->row_sense[i] == -2) continue;
    const int d = heur_eff_sense(h, i);
    if (!((a * o + s[i]) * d < -h->feas_tol)) continue;
    const double cc = -s[i] / a;
    o = d * a < 0 ? std::fmax(std::fmin(o, cc), 0.0) : std::fmin(std::fmax(cc, o), 0.0);
  }
  if (q >= 0) {
    o = o < 0 ? -std::trunc(1e-10 - o) : std::trunc(o + 1e-10);
    if (std::fabs(o) < 1) return;
  } else if (!(std::fabs(o) > 1e-6)) {
    return;
  }
  update_xj(j, h, p, s, obj, p[j] - o);
}

}  // namespace

void round_conts(heur_ctx *h, double *p, double *s, double *obj, const double *ref) {
  if (!h->cost_level_order) return;
  // The one-sided columns with a range are listed a block at a time
  // without a branch (the classes along the cost order follow no pattern),
  // then visited in the same order; a move changes only the point and the
  // slacks, never what the list is made from.
  constexpr int kBlock = 256;
  int list[kBlock];
  const int *const order = h->cost_level_order;
  for (int hi = h->ncols; hi > 0; hi -= kBlock) {
    const int lo = std::max(0, hi - kBlock);
    int cnt = 0;
    for (int pos = hi - 1; pos >= lo; --pos) {
      const int j = order[pos];
      const int c = h->col_class[j];
      list[cnt] = j;
      cnt += ((c == 3) | (c == 4)) & (h->col_lb[j] != h->col_ub[j]) ? 1 : 0;
    }
    for (int k = 0; k < cnt; ++k) {
      const int j = list[k];
      if (heur_in_block(h, j)) round_one_cont(h, p, s, obj, ref, j, h->col_class[j]);
    }
  }
}

double round_down2_vars(heur_ctx *h, double *p, double *s, double *obj, int j, double v) {
  const double x0 = p[j];
  p[j] = v;
  *obj += h->cost[j] * (v - x0);
  const double u = x0 - v;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    s[i] += h->col_val[t] * u;
  }
  if (!(v < x0)) return v;
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2 || !(h->col_val[t] * heur_eff_sense(h, i) < 0)) continue;
    for (int r = h->row_start[i]; r < h->row_start[i + 1]; ++r) {
      const int k = h->row_col[r];
      if (k < 0 || k == j) continue;
      update_xj(k, h, p, s, obj, h->col_class[k] == 3 ? h->model_lb[k] : h->model_ub[k]);
    }
  }
  return v;
}

namespace {

double nearest(double x) {
  const double t = std::trunc(x);
  return x > t + 0.5 ? t + 1 : t;
}

// round_d2_vars step 1 for column j: its key, or false to give up.
bool d2_key(heur_ctx *h, const double *p, int j, double *key) {
  double k = h->cost[j] * (std::trunc(p[j]) - p[j]);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] <= -2 || !(heur_eff_sense(h, i) * h->col_val[t] < 0)) continue;
    for (int r = h->row_start[i]; r < h->row_start[i + 1]; ++r) {
      const int c = h->row_col[r];
      if (c < 0 || c == j) continue;
      if (h->col_class[c] == 3 && h->model_lb[c] > -1e30)
        k += h->cost[c] * (h->model_lb[c] - p[c]);
      else if (h->col_class[c] == 4 && h->model_ub[c] < 1e30)
        k -= h->cost[c] * (h->model_ub[c] - p[c]);
      else
        return false;
    }
  }
  *key = k;
  return true;
}

double d2_down(const heur_ctx *h, const double *p, int j) {
  double t = std::trunc(p[j]);
  if (t > p[j] || t == h->model_ub[j]) t -= 1;
  return t;
}

bool d2_up_ok(const heur_ctx *h, const double *p, const double *s, int j) {
  const double up = d2_down(h, p, j) + 1;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    if ((h->col_val[t] * (p[j] - up) + s[i]) * heur_eff_sense(h, i) < -h->feas_tol) return false;
  }
  return true;
}

int pair_col(const int *work, int q) {
  heur_pair_f r;
  std::memcpy(&r, work + 2 * q, sizeof r);
  return r.col;
}

}  // namespace

int round_d2_vars(heur_ctx *h, int n, int, const int *list, int, int *work, double *p, double *s,
                  double *obj) {
  const double g = h->feas_tol / 1000;
  const int limit = (h->ncols - 1) / 2;
  int np = 0;
  for (int q = 0; q < n; ++q) {
    const int j = list[q];
    if (!heur_in_block(h, j) || h->col_class[j] != 12) continue;
    if (std::fabs(p[j] - nearest(p[j])) <= g) continue;
    double key = 0.0;
    if (!d2_key(h, p, j, &key)) return 0;
    const heur_pair_f r{j, static_cast<float>(key * h->obj_sign)};
    std::memcpy(work + 2 * np, &r, sizeof r);
    if (++np >= limit) return 0;
  }
  if (np == 0) return 1;
  if (np > 1) std::qsort(work, static_cast<size_t>(np), sizeof(heur_pair_f), compare_f_sort2);
  int i = 0, v = np;
  while (i < v) {
    const int hc = pair_col(work, i);
    if (!d2_up_ok(h, p, s, hc)) {
      round_down2_vars(h, p, s, obj, hc, d2_down(h, p, hc));
      ++i;
      continue;
    }
    if (i == v - 1) {
      round_down2_vars(h, p, s, obj, hc, d2_down(h, p, hc) + 1);
      ++i;
      continue;
    }
    int rounded = 0;
    while (v > i + 1 && d2_up_ok(h, p, s, pair_col(work, v - 1))) {
      const int w = pair_col(work, v - 1);
      round_down2_vars(h, p, s, obj, w, d2_down(h, p, w) + 1);
      --v, ++rounded;
    }
    if (rounded == 0) {
      round_down2_vars(h, p, s, obj, hc, d2_down(h, p, hc) + 1);
      ++i;
    }
  }
  return 1;
}
