// Improvement of a rounded point by column moves and compensating switches:
// integer columns move toward their cheaper side one by one while every row
// stays satisfied; a move that disturbs exactly one row looks in that row for
// a compensating switch (another member of the same GUB row, or binaries of
// an inequality row). For models whose objective lies on a grid and whose
// rows are all of the first integer-row category, a second phase flips
// profitable binaries and repairs the rows they break by flips of binaries in
// their free direction, undoing what does not pay.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr int kMaxSwitch = 20;   // binaries one inequality-row switch may record

// Effective sense; a row flagged 0x20 without 0x80/0x100 counts as an equality.
int eff(const heur_ctx *h, int i) {
  const int f = h->row_flags[i];
  if (f & 0x100) return 1;
  if (f & 0x80) return -1;
  if (f & 0x20) return 0;
  return h->row_sense[i];
}
bool broken(int d, double s, double t) { return (d > 0 && s < -t) || (d < 0 && s > t); }
double cmin(const heur_ctx *h, int j) { return h->obj_sign * h->cost[j]; }

double objective_slack(const heur_ctx *h, double obj) {
  double s = (std::fabs(obj) + 1) * 1e-6;
  if (h->prune_bound < 1e30)
    s = std::fmin(s, (std::fabs(h->obj_sign * obj - h->prune_bound) + 1) * 1e-6);
  return s;
}

// Problem rows of moving j from p[j] to t: -1 none, the entry position of
// the only one, -2 more than one.
int problem_rows(const heur_ctx *h, const double *p, const double *s, int j, double t, double tol) {
  int found = -1;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int q = b; q < e; ++q) {
    const int i = h->col_row[q];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const int d = eff(h, i);
    if (d != 0 && !broken(d, s[i] - h->col_val[q] * (t - p[j]), tol)) continue;
    if (found >= 0) return -2;
    found = q;
  }
  return found;
}

// A move of j to t in phase 1; returns the moves counted.
int try_move(heur_ctx *h, double *p, double *s, double *obj, int j, double t, double tol,
             double os) {
  const int q = problem_rows(h, p, s, j, t, tol);
  if (q == -2) return 0;
  if (q == -1) {
    if (!(cmin(h, j) * (t - p[j]) < -h->zero_tol)) return 0;
    update_xj(j, h, p, s, obj, t);
    return 1;
  }
  return look_for_move_var_irow(h->col_row[q], j, q - h->col_start[j], h, p, s, h->col_val[q], t,
                                tol, os, obj);
}

int phase1(heur_ctx *h, double *p, double *s, double *obj, double tol) {
  int moves = 0;
  for (int q = 0; q < h->nint; ++q) {
    const int j = h->int_cols[q];
    const double os = objective_slack(h, *obj), c = cmin(h, j);
    if (heur_is_binary(h, j) && heur_in_block(h, j)) {
      const int cl = h->col_class[j], len = heur_col_len(h, j);
      const bool up = p[j] == 0.0 && c < -h->zero_tol && (cl == 3 || (len == 2 && c < -os));
      const bool dn = p[j] == 1.0 && c > h->zero_tol && (cl == 4 || (len == 2 && c > os));
      if (up || dn) moves += try_move(h, p, s, obj, j, c > h->zero_tol ? 0.0 : 1.0, tol, os);
    }
    const double x = p[j];
    const bool cand = (c > os && x > h->col_lb[j] + tol) || (c < -os && x < h->col_ub[j]);
    const int cl = h->col_class[j];
    if (!cand || heur_col_len(h, j) <= 2 || cl == 2 || cl == 5 || cl == 7) continue;
    const double a = x - std::trunc(x) > 0.5 ? std::trunc(x) + 1
                     : std::trunc(x) - x > 0.5 ? std::trunc(x) - 1 : std::trunc(x);
    const double M =
        c > h->zero_tol ? std::fmax(h->col_lb[j], a - 1) : std::fmin(a + 1, h->col_ub[j]);
    if (std::fabs(M - a) > tol)
      moves += try_move(h, p, s, obj, j, M, tol, objective_slack(h, *obj));
  }
  return moves;
}

double coef_of(const heur_ctx *h, int k, int r) {
  const int b = h->col_start[k], e = b + heur_col_len(h, k);
  for (int q = b; q < e; ++q)
    if (h->col_row[q] == r) return h->col_val[q];
  return 0.0;
}

// GUB-row switch of look_for_move_var_irow.
int gub_switch(int r, int j, heur_ctx *h, double *p, double *s, double coef, double e, double tol,
               double os, double *obj) {
  const double g = heur_row_class(h, r) == 15 ? -1.0 : 1.0, a = cmin(h, j) * (e - p[j]);
  const double lam = ((coef * g > 0 && e == 0.0) || (coef * g < 0 && e == 1.0)) ? 0.0 : 1.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == j || h->col_lb[k] == h->col_ub[k]) continue;
    const double gs = g * h->row_val[q];
    if (gs == 0.0 || std::fabs(p[k] - (gs > 0 ? lam : 1 - lam)) > tol) continue;
    const double Sk = gs > 0 ? 1 - lam : lam, ck = cmin(h, k);
    const bool down = Sk < p[k];
    if (!(down ? a - ck < -os : a + ck < -os)) continue;
    const int cl = h->col_class[k];
    if (gs > 0 && ((cl == 3 && lam == 1.0) || (cl == 4 && lam == 0.0))) {
      update_xj(j, h, p, s, obj, e);
      update_xj(k, h, p, s, obj, Sk);
      return 1;
    }
    int third = -2;  // -2 all rows pass, -1 rejected, else the third column
    const int b = h->col_start[k], en = b + heur_col_len(h, k);
    for (int t = b; t < en && third != -1; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || i == r || h->row_sense[i] == -2) continue;
      // Here a row that may become an equality (0x20) is still read by its sense.
      const int d = heur_eff_sense(h, i);
      const double ns = s[i] - h->col_val[t] * (Sk - p[k]) - coef_of(h, j, i) * (e - p[j]);
      if (d == 0) third = -1;
      else if (broken(d, ns, tol)) {
        third = -1;
        if (heur_col_len(h, k) != 2) break;
        const double a2 = a + ck * (Sk - p[k]);
        for (int u = h->row_start[i]; u < h->row_start[i + 1]; ++u) {
          const int l = h->row_col[u];
          if (l < 0 || l == j || l == k || !heur_is_binary(h, l)) continue;
          const int cll = h->col_class[l];
          const bool ldown = cll == 3 && p[l] == 1.0, lup = cll == 4 && p[l] == 0.0;
          if (!(ldown ? a2 - cmin(h, l) < -os : lup && a2 + cmin(h, l) < -os)) continue;
          if (broken(d, ns - h->row_val[u] * ((1 - p[l]) - p[l]), tol)) continue;
          third = l;
          break;
        }
        break;
      }
    }
    if (third == -1) {
      if (std::fabs(p[k] - 1.0) <= tol) return 0;
      continue;
    }
    update_xj(j, h, p, s, obj, e);
    update_xj(k, h, p, s, obj, Sk);
    if (third >= 0) update_xj(third, h, p, s, obj, 1 - p[third]);
    return 1;
  }
  return 0;
}

// Inequality-row switch of look_for_move_var_irow.
int row_switch(int r, int j, heur_ctx *h, double *p, double *s, double coef, double e, double tol,
               double os, double *obj) {
  if (!(h->row_sense[r] == 1 || h->row_sense[r] == -1) || (h->row_flags[r] & 0x20)) return 0;
  if (heur_row_class(h, r) == 6 && std::fabs(coef) > 1.5) return 0;
  const double a = cmin(h, j) * (e - p[j]), r0 = s[r] - coef * (e - p[j]);
  const int sg = heur_eff_sense(h, r);
  auto within = [&](double v) { return sg > 0 ? v >= -tol : v <= tol; };
  heur_pair_f rec[kMaxSwitch];
  double chg[kMaxSwitch];
  int n = 0;
  double gains = 0.0, changes = 0.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == j || !heur_is_binary(h, k)) continue;
    const double ck = cmin(h, k), b = h->row_val[q];
    const bool dn = h->col_class[k] == 3 && p[k] == 1.0 && a < ck - os;
    const bool up = h->col_class[k] == 4 && p[k] == 0.0 && a < -(ck + os);
    if (!dn && !up) continue;
    const double change = b * (p[k] - (1 - p[k]));
    if (within(r0 + change)) {
      update_xj(j, h, p, s, obj, e);
      update_xj(k, h, p, s, obj, 1 - p[k]);
      return 1;
    }
    if (n < kMaxSwitch) {
      rec[n] = heur_pair_f{k, static_cast<float>(std::fabs(ck) / std::fabs(b))};
      chg[n] = change;
      ++n;
      gains += dn ? ck : -ck;
      changes += change;
    }
  }
  if (!(n > 2 || a < gains - os)) return 0;
  if (!(sg > 0 ? r0 + changes > 0.1 : r0 + changes < -0.1)) return 0;
  if (n > 2) {
    // Keep each record's change with it through the sort.
    for (int q = 0; q < n; ++q) rec[q].col = rec[q].col * kMaxSwitch + q;
    std::qsort(rec, static_cast<size_t>(n), sizeof(heur_pair_f), compare_w_sort2);
  } else {
    for (int q = 0; q < n; ++q) rec[q].col = rec[q].col * kMaxSwitch + q;
  }
  double G = 0.0, rr = r0;
  int used = 0;
  for (; used < n; ++used) {
    const int k = rec[used].col / kMaxSwitch, idx = rec[used].col % kMaxSwitch;
    G += p[k] == 1.0 ? cmin(h, k) : -cmin(h, k);
    rr += chg[idx];
    if (within(rr)) break;
    if (a - os > G) return 0;
  }
  if (used == n || !(a < G - os)) return 0;
  update_xj(j, h, p, s, obj, e);
  for (int q = 0; q <= used; ++q) {
    const int k = rec[q].col / kMaxSwitch;
    update_xj(k, h, p, s, obj, 1 - p[k]);
  }
  return 1;
}

}  // namespace

int look_for_move_var_irow(int r, int j, int, heur_ctx *h, double *p, double *s, double coef,
                           double e, double tol, double os, double *obj) {
  const unsigned c = heur_row_class(h, r);
  if (c == 3 || c == 15) return gub_switch(r, j, h, p, s, coef, e, tol, os, obj);
  return row_switch(r, j, h, p, s, coef, e, tol, os, obj);
}

int round_vars_all(heur_ctx *h, double *p, double *s, double *obj, double tol) {
  const int moves = phase1(h, p, s, obj, tol);
  if (h->int_row_count == h->nrows && h->col_cost_level && h->cost_level_order &&
      h->obj_step_margin > 0)
    heur_column_pairs(h, p, s, obj, tol);
  return moves;
}
