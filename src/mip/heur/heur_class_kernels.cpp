// Class-driven rounding of listed integer columns: each column goes toward
// the side its column class names while the work slacks and the running
// objective follow. round_4_vars takes classes 17 to 20 in the order of a
// cost-weighted key, tries the far neighbour first, falls back to the near
// one and repairs the rows the near one breaks with free-side and
// lock-counted moves of other columns. round_3_vars takes classes 6, 14, 15,
// 23 and 24: binaries by the range their rows allow, other columns by a row
// test, and a column both of whose neighbours break rows through
// semi_cont_round, which moves the partner of a semi-continuous pair (two
// linking inequality rows) into the interval the new integer value allows.
// A column that cannot be placed goes to the caller's deferral list, or ends
// the kernel when there is none. Nothing is handed over here.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr double kNegligibleCost = 1e-8;  // relative size of a cost that does not order keys
constexpr double kKeyScale = 100.0;       // key divisor of a column without cost
constexpr int kMaxRefusals = 10;          // refused candidates before a row repair gives up
constexpr double kInf = 1e30;             // no bound

// Row i broken at slack v within t (plain equalities and free rows never).
bool broken(const heur_ctx *h, int i, double v, double t) {
  if (h->row_sense[i] == -2) return false;
  const int d = heur_eff_sense(h, i);
  return (d > 0 && v < -t) || (d < 0 && v > t);
}

template <class F>
void for_entries(const heur_ctx *h, int j, F f) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] >= 0) f(h->col_row[t], h->col_val[t]);
}

// Rows of column j that a move from p[j] to v would break within t.
int broken_after(const heur_ctx *h, int j, const double *p, const double *s, double v, double t) {
  int n = 0;
  for_entries(h, j, [&](int i, double a) { n += broken(h, i, s[i] - a * (v - p[j]), t) ? 1 : 0; });
  return n;
}

int ilb(const heur_ctx *h, int j) { return h->int_lb[h->col_int_index[j]]; }
int iub(const heur_ctx *h, int j) { return h->int_ub[h->col_int_index[j]]; }
bool movable(const heur_ctx *h, int j) {
  if (h->col_lb[j] == h->col_ub[j]) return false;
  return h->col_int_index[j] < 0 || ilb(h, j) != iub(h, j);
}

// Step of a free-side move of column k by at most q toward its free side
// (up for class 4, down for class 3), integral for an integer column.
double free_side_step(const heur_ctx *h, int k, double x, double q, bool up) {
  const bool integer = h->col_int_index[k] >= 0;
  const double lo = integer ? ilb(h, k) : h->col_lb[k], hi = integer ? iub(h, k) : h->col_ub[k];
  double p = up ? std::fmax(0.0, std::fmin(q, hi - x)) : std::fmin(0.0, std::fmax(q, lo - x));
  if (!integer || p == 0.0) return p;
  double t = up ? std::ceil(x + p) : std::trunc(x + p);
  t = std::fmin(std::fmax(t, lo), hi);
  p = t - x;
  return up ? std::fmax(p, 0.0) : std::fmin(p, 0.0);
}

struct rep {
  heur_ctx *h;
  double *p, *s, *obj;
  double tol;
  int rounded;  // the column being rounded
};

bool row_ok(const rep &c, int r, double t) { return !broken(c.h, r, c.s[r], t); }

// Step 5.1: free-side moves of class 3 and 4 columns of row r.
void free_side_moves(rep &c, int r) {
  heur_ctx *h = c.h;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    if (row_ok(c, r, c.tol / 10)) return;
    const int k = h->row_col[q], cl = k >= 0 ? h->col_class[k] : 0;
    if (k < 0 || (cl != 3 && cl != 4) || !movable(h, k)) continue;
    const double step = free_side_step(h, k, c.p[k], c.s[r] / h->row_val[q], cl == 4);
    if (step != 0.0) update_xj(k, h, c.p, c.s, c.obj, c.p[k] + step);
  }
}

// Step 5.2 for column k with coefficient a in r: the move, or 0.
double other_move(const rep &c, int r, int k, double a) {
  const heur_ctx *h = c.h;
  const double e = heur_eff_sense(h, r) * a, x = c.p[k];
  const bool integer = h->col_int_index[k] >= 0;
  const double lo = integer ? ilb(h, k) : h->col_lb[k], hi = integer ? iub(h, k) : h->col_ub[k];
  double p = 0.0;
  if (e > 0 && x > h->col_lb[k] + c.tol) {
    p = std::fmin(0.0, std::fmax(c.s[r] / a, lo - x));
    if (integer && p != 0.0)
      p = std::fmin(0.0, std::fmin(std::fmax(std::trunc(x + p), lo), hi) - x);
  } else if (e < 0 && x < h->col_ub[k] - c.tol) {
    p = std::fmax(0.0, std::fmin(c.s[r] / a, hi - x));
    if (integer && p != 0.0) p = std::fmax(0.0, std::fmin(std::fmax(std::ceil(x + p), lo), hi) - x);
  }
  return p;
}

// Other rows of k (by their own sense) that a move by p would break.
bool breaks_other_rows(const rep &c, int r, int k, double p) {
  const heur_ctx *h = c.h;
  bool any = false;
  for_entries(h, k, [&](int i, double a) {
    const int d = h->row_sense[i];
    if (i == r || d == -2 || d == 0) return;
    const double v = c.s[i] - a * p;
    if ((d > 0 && v < -c.tol) || (d < 0 && v > c.tol)) any = true;
  });
  return any;
}

// Step 5.2: moves of lock-counted columns of row r.
void other_moves(rep &c, int r) {
  heur_ctx *h = c.h;
  int refused = 0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == c.rounded || h->col_class[k] == 3 || h->col_class[k] == 4) continue;
    if (heur_col_len(h, k) != h->col_down_locks[k] + h->col_up_locks[k] || !movable(h, k)) continue;
    const double p = other_move(c, r, k, h->row_val[q]);
    if (p == 0.0) continue;
    if (breaks_other_rows(c, r, k, p)) {
      if (++refused > kMaxRefusals) return;
      continue;
    }
    update_xj(k, h, c.p, c.s, c.obj, c.p[k] + p);
    if (row_ok(c, r, c.tol / 10)) return;
  }
}

// Step 4.4: repair of the rows the near target broke; false when one stays broken.
bool repair_rows(rep &c, int j) {
  heur_ctx *h = c.h;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int r = h->col_row[t];
    if (r < 0 || row_ok(c, r, c.tol / 10)) continue;
    free_side_moves(c, r);
    if (!row_ok(c, r, c.tol)) other_moves(c, r);
    if (!row_ok(c, r, c.tol)) return false;
  }
  return true;
}

bool rounds_down_4(int cl) { return cl == 17 || cl == 19; }

// Step 2: the key of column j, or false when it needs no rounding.
bool key_of(const heur_ctx *h, int j, double v, double obj, float *key) {
  const int cl = h->col_class[j];
  const double c = h->obj_sign * h->cost[j];
  const bool negligible = std::fabs(c) < (std::fabs(obj) + 1) * kNegligibleCost;
  double t, k;
  if (rounds_down_4(cl)) {
    t = std::fmax(ilb(h, j), std::floor(v));
    const double d = v - t;
    k = negligible ? d / kKeyScale : c > 0 ? d / std::fmax(c, 1.0) : d * c;
  } else {
    t = std::fmin(iub(h, j), std::ceil(v));
    const double d = v - t;
    k = negligible ? -(d / kKeyScale) : c < 0 ? -(d / std::fmin(c, -1.0)) : -(d * c);
  }
  *key = static_cast<float>(k);
  return v != t;
}

void defer(int *ndefer, int *defer_list, int j) {
  defer_list[(*ndefer)++] = j;
}

// Step 4 for one column; false when it fails.
bool round_one_4(rep &c, int j) {
  heur_ctx *h = c.h;
  const double v = c.p[j];
  const int cl = h->col_class[j];
  double t, u;
  if (rounds_down_4(cl)) {
    t = std::fmax(ilb(h, j), std::floor(v));
    u = t < iub(h, j) ? t + 1 : t;
  } else {
    t = std::fmin(iub(h, j), std::ceil(v));
    u = ilb(h, j) < t ? t - 1 : t;
  }
  const int nu = broken_after(h, j, c.p, c.s, u, c.tol);
  const int nt = nu == 0 ? 0 : broken_after(h, j, c.p, c.s, t, c.tol);
  update_xj(j, h, c.p, c.s, c.obj, nu == 0 ? u : t);
  if (nu == 0 || nt == 0) return true;
  c.rounded = j;
  return repair_rows(c, j);
}

}  // namespace

int round_4_vars(heur_ctx *h, int n, int start, const int *list, double *p, double *s, double tol,
                 double *obj, double *keys, int key_cap, int *ndefer, int *defer_list) {
  const int k = n - start;
  if (k >= key_cap) return 0;
  int m = 0;
  for (int q = 0; q < k; ++q) {
    const int j = list[q], cl = h->col_class[j];
    if (!heur_in_block(h, j) || cl < 17 || cl > 20 || h->col_int_index[j] < 0) continue;
    float key = 0.0f;
    if (!key_of(h, j, p[j], *obj, &key)) continue;
    const heur_pair_f r{j, key};
    std::memcpy(keys + m++, &r, sizeof r);
  }
  if (m >= 2) std::qsort(keys, static_cast<size_t>(m), sizeof(double), compare_f_sort2);
  rep c{h, p, s, obj, tol, -1};
  for (int q = 0; q < m; ++q) {
    heur_pair_f r;
    std::memcpy(&r, keys + q, sizeof r);
    const double v = p[r.col];
    if (round_one_4(c, r.col)) continue;
    if (!defer_list || !ndefer) return 0;
    update_xj(r.col, h, p, s, obj, v);
    defer(ndefer, defer_list, r.col);
  }
  return 1;
}

namespace {

// ---- semi_cont_round ------------------------------------------------------------------
struct link {
  int rows[2];      // the two linking rows
  double ac[2], ay[2];
  int y;            // partner column
};

// Step 1: the structure of a semi-continuous pair around column c.
bool find_link(const heur_ctx *h, int c, link *L) {
  const int len = heur_col_len(h, c);
  if (len < 1 || len > 2) return false;
  int n = 0;
  L->y = -1;
  bool ok = true;
  for_entries(h, c, [&](int i, double a) {
    if (!ok || h->row_start[i + 1] - h->row_start[i] != 2) {
      ok = false;
      return;
    }
    if (h->row_sense[i] == -2) return;
    if (h->row_sense[i] == 0 || n == 2) {
      ok = false;
      return;
    }
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int k = h->row_col[t];
      if (k == c || k < 0) continue;
      if (L->y >= 0 && L->y != k) ok = false;
      L->y = k;
      L->ay[n] = h->row_val[t];
    }
    L->rows[n] = i, L->ac[n] = a, ++n;
  });
  return ok && n == 2 && L->y >= 0;
}

// Step 3: e_z, and lo_z through *lo, of the partner for neighbour z.
double partner_end(const heur_ctx *h, const link &L, double z, double *lo) {
  double l = -kInf, u = kInf;
  for (int q = 0; q < 2; ++q) {
    const double sg = h->row_sense[L.rows[q]];
    const double b = (sg * h->row_rhs[L.rows[q]] - sg * L.ac[q] * z) / (sg * L.ay[q]);
    if (sg * L.ay[q] > 0) u = std::fmin(u, b);
    if (sg * L.ay[q] < 0) l = std::fmax(l, b);
  }
  *lo = l;
  return std::fmin(l, u);
}

bool linking(const link &L, int i) { return i == L.rows[0] || i == L.rows[1]; }

// The cone column named for row i that may absorb the partner's move.
int cone_column(const heur_ctx *h, int i) {
  if (!h->cone_row_col || h->cone_row_col[i] == 0) return -1;
  const int s = std::abs(h->cone_row_col[i]) - 1;
  if (heur_col_len(h, s) == 1 || h->col_row[h->col_start[s]] == i) return s;
  return -1;
}

// Step 5: whether the other rows of y allow a move by m (up when m > 0).
bool rows_allow(const heur_ctx *h, const link &L, const double *s, double m, double tol) {
  bool ok = true;
  for_entries(h, L.y, [&](int i, double a) {
    if (!ok || linking(L, i) || h->row_sense[i] == -2) return;
    const int O = h->row_sense[i];
    if (O == 0) {
      ok = h->cone_row_col && h->cone_row_col[i] != 0;
      return;
    }
    const bool free_way = m > 0 ? O * a <= 0 : O * a > 0;
    if (!free_way) ok = O * (s[i] - a * m) >= -tol;
  });
  return ok;
}

// Step 6/7 cone test and absorption of the partner's move by m.
bool cones_absorb(heur_ctx *h, const link &L, double *p, double *s, double *obj, double m,
                  bool apply) {
  bool ok = true;
  for_entries(h, L.y, [&](int i, double q) {
    if (!ok || linking(L, i) || h->row_sense[i] != 0) return;
    const int sc = cone_column(h, i);
    if (sc < 0) {
      ok = false;
      return;
    }
    const double as = h->col_val[h->col_start[sc]], xs = p[sc], sg = q > 0 ? 1.0 : -1.0;
    if (!apply) {
      ok = m > 0 ? sg * q * m <= sg * as * xs : sg * as * xs <= sg * q * m;
      return;
    }
    const double target = (s[i] + xs * as) / as;
    const double lo = std::fmin(0.0, xs), hi = std::fmax(0.0, xs);
    update_xj(sc, h, p, s, obj, std::fmin(std::fmax(target, lo), hi));
  });
  return ok;
}

bool links_hold(const heur_ctx *h, const link &L, const double *s, double tol) {
  for (int q = 0; q < 2; ++q)
    if (h->row_sense[L.rows[q]] * s[L.rows[q]] < -tol) return false;
  return true;
}

}  // namespace

int semi_cont_round(heur_ctx *h, int c, double *p, double *s, double *obj, double tol) {
  link L{};
  if (!find_link(h, c, &L)) return 0;
  const double v = p[c];
  double low, high;
  if (v >= 0 || h->col_lb[c] >= 0) {
    low = std::fmax(std::trunc(v), 0.0), high = low + 1;
  } else {
    high = std::fmin(std::trunc(v), 0.0), low = high - 1;
  }
  double lo_low = 0, lo_high = 0;
  const double e_low = partner_end(h, L, low, &lo_low), e_high = partner_end(h, L, high, &lo_high);
  const double J = std::fmax(e_low, e_high), I = std::fmin(e_low, e_high), y0 = p[L.y];
  if (!(I < y0 && y0 < J)) return 0;
  const double up_to = std::fmin(J, h->col_ub[L.y]), down_to = std::fmax(h->col_lb[L.y], I);
  const double u = up_to - y0, d = down_to - y0;
  const bool can_up = rows_allow(h, L, s, u, tol), can_down = rows_allow(h, L, s, d, tol);
  if (!can_up && !can_down) return 0;
  double m = 0.0, cval = 0.0;
  if (can_up && up_to < kInf && cones_absorb(h, L, p, s, obj, u, false)) {
    m = u, cval = lo_low > e_high ? low : high;
  } else if (can_down && down_to > -kInf && cones_absorb(h, L, p, s, obj, d, false)) {
    m = d, cval = lo_low < e_high ? low : high;
  } else {
    return 0;
  }
  update_xj(L.y, h, p, s, obj, y0 + m);
  cones_absorb(h, L, p, s, obj, m, true);
  update_xj(c, h, p, s, obj, cval);
  return links_hold(h, L, s, tol) ? 1 : 0;
}

namespace {

// Step 1 of round_3_vars: direction (+1 up, -1 down, 0 pass over).
int direction_3(const heur_ctx *h, int j) {
  const int cl = h->col_class[j];
  if (cl == 14) return -1;
  if (cl == 15) return 1;
  if (cl == 6 || cl == 23 || cl == 24) return h->obj_sign * h->cost[j] > 0 ? -1 : 1;
  return 0;
}

// Step 2: a binary by its range; false leaves it to the row test.
bool round_binary(heur_ctx *h, int j, double *p, double *s, double *obj, double tol, int dir) {
  double lo = 0, hi = 1;
  max_min_xj(h, j, p, s, &lo, &hi, tol, -1, 1);
  double v = -1;
  if (dir > 0) {
    if (lo <= tol) v = 0;
    else if (hi >= 1 - tol) v = 1;
  } else if (lo <= tol) {
    v = hi > 1 - tol ? 1 : 0;
  } else if (hi >= 1 - tol) {
    v = 1;
  }
  if (v < 0) return false;
  update_xj(j, h, p, s, obj, v);
  return true;
}

// Step 3: the far or near target by the row test, else the pair repair.
bool round_other(heur_ctx *h, int j, double *p, double *s, double *obj, double tol, int dir,
                 double w) {
  double u = w;
  if (dir < 0 && w < iub(h, j)) u = w + 1;
  if (dir > 0 && ilb(h, j) < w) u = w - 1;
  if (heur_col_len(h, j) == 0 || broken_after(h, j, p, s, u, tol) == 0) {
    update_xj(j, h, p, s, obj, u);
    return true;
  }
  if (broken_after(h, j, p, s, w, tol) == 0) {
    update_xj(j, h, p, s, obj, w);
    return true;
  }
  return semi_cont_round(h, j, p, s, obj, tol) != 0;
}

}  // namespace

int round_3_vars(heur_ctx *h, int n, int start, const int *list, double *p, double *s, double tol,
                 double *obj, int *ndefer, int *defer_list) {
  for (int q = 0; q < n - start; ++q) {
    const int j = list[q];
    if (!heur_in_block(h, j) || h->col_int_index[j] < 0) continue;
    const int dir = direction_3(h, j);
    if (dir == 0) continue;
    const double v = p[j];
    const double w =
        dir < 0 ? std::fmax(ilb(h, j), std::floor(v)) : std::fmin(iub(h, j), std::ceil(v));
    if (v == w) continue;
    if (h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0 && round_binary(h, j, p, s, obj, tol, dir))
      continue;
    if (round_other(h, j, p, s, obj, tol, dir, w)) continue;
    if (!defer_list || !ndefer) return 0;
    defer(ndefer, defer_list, j);
  }
  return 1;
}
