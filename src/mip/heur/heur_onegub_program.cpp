// One-GUB rounding program: for models whose integer structure rests on
// GUB rows, every GUB row gets exactly one literal at one (or none), the
// remaining columns are rounded or moved within their ranges, violated rows
// are repaired, the point is improved by exchanges inside GUB rows, every
// row is checked, columns move toward their cheaper side, and the point is
// handed over when it beats the incumbent (also when that last descent moved
// nothing). The program allocates its int block (with the objective rates)
// and, when the caller's scratch is short, its own scratch; both are freed
// on every exit, and int_work / int_work2 are zero again.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_onegub.h"

void *(*heur_onegub_calloc)(size_t count, size_t size) = std::calloc;

namespace {

constexpr double kFar = 1e6;         // the column rounding moves at most this far
constexpr double kFarDescent = 1e12; // the final descent moves at most this far
constexpr int kMaxFollowed = 50;     // entries of a row the final descent follows

bool descent_class(int c) {
  return c == 3 || c == 4 || c == 6 || c == 12 || c == 13 || (c >= 14 && c <= 22);
}

double literal(const onegub &g, int j, double sg) { return sg > 0 ? g.p[j] : 1 - g.p[j]; }
void set_literal(onegub &g, int j, double sg, double lit) {
  const double v = sg > 0 ? lit : 1 - lit;
  update_xj(j, g.h, g.p, g.s, &g.z, v);
}

// Set-up steps 3 to 5.
void set_up(onegub &g) {
  heur_ctx *h = g.h;
  std::memcpy(g.s, h->row_rhs, sizeof(double) * static_cast<size_t>(h->nrows));
  g.z = h->obj_const;
  for (int j = 0; j < h->ncols; ++j) {
    g.p[j] = 0.0;
    update_xj(j, h, g.p, g.s, &g.z, g.x[j]);
    g.c[j] = h->cost[j] * h->obj_sign;
  }
  for (int i = 0; i < h->nrows; ++i) g.rs[i] = onegub_active(h, i) ? 0 : -1;
  for (int j = 0; j < h->ncols; ++j) {
    g.act[j] = g.semi[j] = g.down[j] = g.up[j] = 0;
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || g.rs[i] < 0) continue;
      ++g.act[j];
      if (onegub_semi_free(h, i)) {
        ++g.semi[j];
      } else if (h->row_sense[i] == 1 || h->row_sense[i] == -1) {
        (h->row_sense[i] * h->col_val[t] > 0 ? g.up : g.down)[j]++;
      }
    }
  }
}

struct rated {
  int best = -1, fallback = -1;
  double bv = 0, bd = 0, fv = 0;
};

// Rating of member j (literal d, GUB sign sg) for GUB row i.
void rate(const onegub &g, int i, int j, double sg, rated &r) {
  const heur_ctx *h = g.h;
  const double d = literal(g, j, sg), c = g.c[j], zt = h->zero_tol, it = h->int_tol;
  const int dn = g.down[j], up = g.up[j];
  const bool first = sg > 0 ? dn > 1 || (dn == 1 && c < -zt) : up > 1 || (up == 1 && c > zt);
  const bool third = sg > 0 ? dn == 0 && up == 1 && d > it : up == 0 && dn == 1 && d > it;
  bool cand;
  if (h->row_sense[i] == 0) {
    cand = first;
    if (r.fallback < 0 || d * c < r.fv) r.fallback = j, r.fv = d * c;
  } else {
    cand = (first || third) && dn + up + g.semi[j] == g.act[j];
  }
  if (!cand) return;
  const double v = sg > 0 ? d * c : -d * c;
  if (r.best < 0 || v < r.bv || (std::fabs(v - r.bv) <= zt && d > r.bd))
    r.best = j, r.bv = v, r.bd = d;
}

// One GUB row of the assignment; false aborts.
bool assign_row(onegub &g, int i) {
  heur_ctx *h = g.h;
  if (h->row_start[i] == h->row_start[i + 1]) {
    g.rs[i] = 1;
    return true;
  }
  const double sf = onegub_sign_factor(h, i);
  int forced = 0, mark = 0;
  bool committed = false;
  rated r;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    const double a = h->row_val[q], sg = a * sf;
    if (j < 0) continue;
    const int st = g.cs[j];
    if (h->col_lb[j] == h->col_ub[j] || (st != 0 && st != 1)) {
      if ((st < 0 || st == 2) && a != 0 && literal(g, j, sg) == 1.0) {
        if (++forced > 1) return false;
        mark = st < 0 ? -1 : 2;
      }
      continue;
    }
    if (a == 0) continue;
    if (st == 0 && literal(g, j, sg) > 1 - h->int_tol) {
      g.cs[j] = 2, g.rs[i] = 2, committed = true;
      set_literal(g, j, sg, 1.0);
      continue;
    }
    rate(g, i, j, sg, r);
  }
  // An equality row whose one is already held by a member committed near
  // one takes no second member at one: no later phase could repair it.
  const bool held = committed && h->row_sense[i] == 0;
  const int pick = forced || held ? -1 : (r.best >= 0 ? r.best : r.fallback);
  const int value = forced ? mark : (pick >= 0 || held ? 2 : 1);
  g.rs[i] = forced ? 3 : value;
  for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || h->row_val[q] == 0 || (g.cs[j] != 0 && g.cs[j] != 1)) continue;
    const double sg = h->row_val[q] * sf;
    if (forced) {
      if (literal(g, j, sg) != 0.0) set_literal(g, j, sg, 0.0);
    } else if (h->col_lb[j] != h->col_ub[j]) {
      set_literal(g, j, sg, j == pick ? 1.0 : 0.0);
      if (j == pick) g.chosen[j] = 1;
    } else {
      continue;
    }
    g.cs[j] = value;
  }
  return true;
}

bool column_holds(const onegub &g, int j) {
  const heur_ctx *h = g.h;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i >= 0 && h->row_sense[i] != -2 && !onegub_holds(h, i, g.s[i])) return false;
  }
  return true;
}


// Column rounding; false aborts.
bool round_columns(onegub &g) {
  heur_ctx *h = g.h;
  const double ft = h->feas_tol;
  int n = 0;
  for (int j = 0; j < h->ncols; ++j) {
    if (g.cs[j] != 0) continue;
    bool listed = false;
    if (h->col_int_index[j] >= 0) {
      const double r =
          std::fmin(std::fmax(std::floor(g.p[j] + h->int_tol), h->col_lb[j]), h->col_ub[j]);
      if (std::fabs(r - g.p[j]) <= h->int_tol) update_xj(j, h, g.p, g.s, &g.z, r);
      else listed = true;
    }
    if (!listed && column_holds(g, j)) {
      g.cs[j] = 1;
      continue;
    }
    if (g.act[j] == 0) {
      g.cs[j] = -1;
      continue;
    }
    if (g.down[j] != 0 && g.up[j] != 0) return false;
    const bool up = g.down[j] == 0 && (g.up[j] != 0 || g.c[j] < 0);
    onegub_put_rec(g, n++, up ? j + 1 : -(j + 1), g.act[j], up ? g.c[j] : -g.c[j]);
  }
  if (n >= 2) std::qsort(g.rec, static_cast<size_t>(n), sizeof(heur_wide), compare_vec2_el);
  for (int q = 0; q < n; ++q) {
    const int k = std::abs(onegub_get_rec(g, q).col) - 1;
    double lo = 0, hi = 0;
    if (!find_max_ub_min_lb_j(h, g.p, g.s, k, &lo, &hi, ft, 0)) return false;
    double t =
        g.c[k] >= 0 ? std::fmin(hi, std::fmax(lo, -kFar)) : std::fmax(lo, std::fmin(hi, kFar));
    if (h->col_int_index[k] >= 0) {
      double r = std::floor(t + ft);
      if (r < lo - ft) r += 1;
      else if (r > hi + ft) r -= 1;
      t = r;
    }
    if (t < lo - ft || t > hi + ft) return false;
    update_xj(k, h, g.p, g.s, &g.z, t);
  }
  return true;
}

// Final-descent move of column j; true when it moved.
bool descend(onegub &g, int j) {
  heur_ctx *h = g.h;
  const double ft = h->feas_tol, zt = h->zero_tol, c = g.c[j], v = g.p[j];
  if (g.cs[j] != 0 || h->col_lb[j] == h->col_ub[j] || !descent_class(h->col_class[j])) return false;
  const bool up = c < -zt && h->col_ub[j] > v + ft;
  const bool down = !up && c > zt && h->col_lb[j] < v - ft;
  if (!up && !down) return false;
  double lo = 0, hi = 0;
  if (!find_max_ub_min_lb_j(h, g.p, g.s, j, &lo, &hi, ft, 1)) return false;
  double t = c >= zt ? std::fmax(lo, -kFarDescent) : std::fmin(hi, kFarDescent);
  if (h->col_int_index[j] >= 0) {
    hi = std::floor(hi + ft);
    double l = std::floor(lo + ft);
    if (lo - ft > l) l += 1;
    lo = l;
    if (lo > hi) return false;
    double r = std::floor(t + ft);
    if (lo - ft > r) r += 1;
    else if (r > hi + ft) r -= 1;
    t = r;
  }
  if (t < lo - ft || t > hi + ft) return false;
  if (!((c > 0 && t < v - ft) || (c < 0 && t > v + ft))) return false;
  g.cs[j] = 1;
  update_xj(j, h, g.p, g.s, &g.z, t);
  return true;
}

// Final descent over all columns and along the rows the moves loosened.
void final_descent(onegub &g, int *moved, int cap) {
  heur_ctx *h = g.h;
  for (int j = 0; j < h->ncols; ++j)
    if (g.cs[j] > 0) g.cs[j] = 0;
  int n = 0;
  for (int j = 0; j < h->ncols && n < cap; ++j)
    if (descend(g, j)) moved[n++] = j;
  for (int k = 0; k < n; ++k) {
    const int j = moved[k];
    const int b = h->col_start[j], e = b + heur_col_len(h, j);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
      if ((d != 1 && d != -1) || h->row_start[i + 1] - h->row_start[i] > kMaxFollowed) continue;
      const double da = d * h->col_val[t];
      if (!((da > 0 && g.c[j] > 0) || (da < 0 && g.c[j] <= 0))) continue;
      for (int q = h->row_start[i]; q < h->row_start[i + 1] && n < cap; ++q)
        if (h->row_col[q] >= 0 && descend(g, h->row_col[q])) moved[n++] = h->row_col[q];
    }
  }
}

bool all_rows_hold(const onegub &g) {
  for (int i = 0; i < g.h->nrows; ++i)
    if (g.h->row_sense[i] != -2 && !onegub_holds(g.h, i, g.s[i])) return false;
  return true;
}

// The phases after the set-up; returns the result.
int run(onegub &g, int *found, int *ret, int iwork_len) {
  heur_ctx *h = g.h;
  set_up(g);
  for (int i = 0; i < h->nrows; ++i)
    if (g.rs[i] >= 0 && onegub_gub_row(h, i) && !assign_row(g, i)) return 0;
  if (!round_columns(g) || !onegub_row_repair(g)) return 0;
  onegub_cover_repair(g);
  onegub_exchanges(g);
  if (!all_rows_hold(g)) return 0;
  // The descent reuses iwork for its moved list.
  final_descent(g, g.down, iwork_len);
  if (!(h->incumbent_obj * h->obj_sign > g.z * h->obj_sign)) return 0;
  if (heur_check_and_hand_over(h, g.p, g.s, h->feas_tol, ret)) *found = 1;
  return 1;
}

}  // namespace

bool onegub_active(const heur_ctx *h, int i) {
  return !(h->row_flags[i] & 0x4) && heur_row_class(h, i) != 10 && h->row_sense[i] != -2;
}
bool onegub_semi_free(const heur_ctx *h, int i) { return (h->row_flags[i] & 0x2200) != 0; }
bool onegub_gub_row(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return (c == 3 || c == 15) && h->row_sense[i] != -2;
}
double onegub_sign_factor(const heur_ctx *h, int i) {
  return heur_row_class(h, i) == 15 ? -1.0 : 1.0;
}
bool onegub_holds(const heur_ctx *h, int i, double s) {
  const int d = h->row_sense[i];
  if (d == -2) return true;
  if (d == 0) return std::fabs(s) <= h->feas_tol;
  return d * s >= -h->feas_tol;
}

int bnb_try_get_mip_sol_onegub_round_prg(heur_ctx *h, const double *x, double *p, int *found,
                                         int *iwork, double *dwork, int iwork_len, int dwork_len,
                                         int *ret) {
  const int n = h->ncols, m = h->nrows;
  if (iwork_len < 2 * n) return 0;
  const size_t ints = 3 * static_cast<size_t>(n) + static_cast<size_t>(m);
  double *own = nullptr;
  if (dwork_len < m + 2 * n) {
    own = static_cast<double *>(
        heur_onegub_calloc(static_cast<size_t>(m) + 2 * static_cast<size_t>(n), sizeof(double)));
    if (!own) return 0;
  }
  // The int block carries the objective rates behind its ints.
  const size_t ibytes = (ints * sizeof(int) + sizeof(double) - 1) / sizeof(double) * sizeof(double);
  void *block =
      ints > 0 ? heur_onegub_calloc(ibytes + static_cast<size_t>(n) * sizeof(double), 1) : nullptr;
  if (!block) {
    std::free(own);
    return 0;
  }
  int *ib = static_cast<int *>(block);
  double *scratch = own ? own : dwork;
  onegub g{h, x, p, scratch, 0.0, reinterpret_cast<double *>(static_cast<char *>(block) + ibytes),
           scratch + m, ib, ib + n, ib + 2 * n, ib + 3 * n, iwork, iwork + n, h->int_work,
           h->int_work2, 0};
  const int r = run(g, found, ret, iwork_len);
  std::memset(h->int_work, 0, sizeof(int) * static_cast<size_t>(n));
  std::memset(h->int_work2, 0, sizeof(int) * static_cast<size_t>(m));
  std::free(block);
  std::free(own);
  return r;
}
