// The later passes of the no-good rounding: the one-row pass (a row holding
// every listed column rounds the whole list against itself, followed by row
// repairs and objective moves of columns with room), and the column pass
// (each listed column rounded in the direction no row blocks, against a
// single blocking row with a one-direction column absorbing the change, or
// after a rounding test with repairs of the rows it breaks).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/heur/heur_no_good.h"

namespace {

double frac_key(const heur_ctx *h, const double *p, int k) {
  double y = p[k];
  if (h->col_lb[k] < 0 && p[k] <= -1e-5) y = -y;
  return std::fmax(0.0, y - std::trunc(y));
}

bool is_ineq(const heur_ctx *h, int i) { return h->row_sense[i] == 1 || h->row_sense[i] == -1; }

double r_of(const heur_ctx *h, const double *p, int k) {
  return std::fmax(std::trunc(p[k]), h->col_lb[k]);
}
double up_of(const heur_ctx *h, const double *p, int k) {
  return std::fmin(h->col_ub[k], r_of(h, p, k) + 1);
}
double down_of(const heur_ctx *h, const double *p, int k) {
  const double r = r_of(h, p, k);
  return r + 1 > h->col_ub[k] ? h->col_ub[k] - 1 : r;
}

// Step 3 of the one-row pass: k qualifies against row R with sign S.
bool qualifies(const heur_ctx *h, int R, int k, double a, int S) {
  const unsigned c = heur_row_class(h, R);
  if (c == 1 || c == 3 || c == 15 || c == 28) return true;
  const int len = heur_col_len(h, k), dn = h->col_down_locks[k], up = h->col_up_locks[k];
  if (is_ineq(h, R))
    return (a * S > 0 && up == 1 && len - 1 == dn) || (a * S < 0 && dn == 1 && len - 1 == up);
  return h->row_sense[R] == 0 && (len - 1 == up || len - 1 == dn);
}

void clear_marks(ng_state &g) {
  for (int q = 0; q < g.n; ++q) g.h->int_work[g.list[q]] = 0;
}

// Whether row R may take the list at all: the part of try_row's test that
// reads neither the row's entries nor the point. sum: the listed columns'
// entries, o: the list's length.
bool row_may_take(const heur_ctx *h, int R, int o, int sum) {
  const unsigned c = heur_row_class(h, R);
  return h->rhs_changed == 0 || (sum < 50 && (h->row_entries[R] - o) * o < 20) || c == 3 || c == 15;
}

// Tries row R; -2 not used, else the result of round_list_on_irow.
// sum: the listed columns' entries.
int try_row(ng_state &g, int R, int o, int sum) {
  heur_ctx *h = g.h;
  if (h->int_work2[R] < o) return -2;
  // A row that cannot take the list is turned away before its repair entry
  // (a scan of the row) is filled: the entry is filled from the same point
  // whenever a later test reads it.
  if (!row_may_take(h, R, o, sum)) return -2;
  if (g.round_array && round_array_at(h, g.round_x, g.round_array, R) != 0) return -2;
  const int S = h->row_sense[R] == 0 ? 1 : h->row_sense[R];
  for (int q = 0; q < g.n; ++q) h->int_work[g.list[q]] = 1;
  int nrec = 0;
  for (int t = h->row_start[R]; t < h->row_start[R + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0 || h->int_work[k] == 0) continue;
    h->int_work[k] = t - h->row_start[R] + 1;
    const double a = h->row_val[t];
    if (!qualifies(h, R, k, a, S)) break;
    const double f = frac_key(h, g.p, k);
    const heur_pair_f r{k, static_cast<float>(a * S > 0 ? f : 1 - f)};
    std::memcpy(g.rec + 2 * nrec++, &r, sizeof r);
  }
  if (nrec != g.n) {
    clear_marks(g);
    return -2;
  }
  if (nrec >= 2)
    std::qsort(g.rec, static_cast<size_t>(nrec), sizeof(heur_pair_f), compare_f_sort_ge);
  for (int q = 0; q < nrec; ++q) {
    heur_pair_f r;
    std::memcpy(&r, g.rec + 2 * q, sizeof r);
    g.list[q] = r.col;
  }
  const int cap = g.iwork_len - h->nrows - g.nlist0;
  int n = g.n;
  const int res = round_list_on_irow(h, R, &n, g.list, h->int_work, g.p, g.s, g.obj, g.rec, cap,
                                     h->rhs_changed ? 100 : 0);
  if (res == 2) {
    for (int q = 0; q < n; ++q) h->int_work[g.list[q]] = 0;
    g.n = 0;
  } else {
    if (res < 0) g.n = n;
    clear_marks(g);
  }
  return res;
}

// Step 5 of the one-row rounding: candidates of objective moves of column k.
void collect_candidates(heur_ctx *h, int k, const double *p, const double *s, const int *marks,
                        int *cand, int cap, int *ncand, double g) {
  const int b = h->col_start[k], e = b + heur_col_len(h, k);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || !is_ineq(h, i) || !(h->row_sense[i] * s[i] > 10 * g)) continue;
    for (int q = h->row_start[i]; q < h->row_start[i + 1] && *ncand < cap; ++q) {
      const int m = h->row_col[q];
      if (m < 0 || m == k || marks[m] != 0 || (h->col_flags[m] & 0x10)) continue;
      const double bs = h->row_val[q] * h->row_sense[i];
      if (bs > 0 && p[m] < h->col_ub[m] - g) cand[(*ncand)++] = m + 1;
      else if (bs < 0 && p[m] > h->col_lb[m] + g) cand[(*ncand)++] = -(m + 1);
    }
  }
}

}  // namespace

int round_list_on_irow(heur_ctx *h, int R, int *n, int *list, int *marks, double *p, double *s,
                       double *obj, int *cand, int cap, int limit) {
  const int sg = h->row_sense[R];
  if (sg == 0) return 0;
  const double g = std::fmin(h->feas_tol / 10, 1e-6);
  for (int q = 0; q < *n; ++q) {
    const int k = list[q];
    const double a = h->row_val[h->row_start[R] + marks[k] - 1];
    update_xj(k, h, p, s, obj, a * sg > 0 ? down_of(h, p, k) : up_of(h, p, k));
  }
  for (int t = h->row_start[R]; t < h->row_start[R + 1]; ++t) {
    const int k = h->row_col[t];
    if (k < 0 || marks[k] != 0 || h->col_int_index[k] < 0 || (h->col_flags[k] & 0x10)) continue;
    if (h->col_class[k] == 3 || h->col_class[k] == 4) continue;
    const double w = h->row_val[t] * sg, u = sg * s[R];
    const int len = heur_col_len(h, k);
    const double up = up_of(h, p, k), dn = down_of(h, p, k);
    if (std::fabs(p[k] - up) <= 1e-5 || std::fabs(p[k] - dn) <= 1e-5) continue;
    if (w > 0 && h->col_up_locks[k] == 1 && h->col_down_locks[k] + 1 == len &&
        u - w * (up - p[k]) >= -g)
      update_xj(k, h, p, s, obj, up);
    else if (w < 0 && h->col_down_locks[k] == 1 && h->col_up_locks[k] + 1 == len &&
             u - w * (dn - p[k]) >= -g)
      update_xj(k, h, p, s, obj, dn);
  }
  for (int q = 0; q < *n; ++q) {
    const int k = list[q];
    const double v = h->row_val[h->row_start[R] + marks[k] - 1] * sg, u = sg * s[R];
    if (v > 0 && h->col_ub[k] >= p[k] + 1 && u - v >= -g) update_xj(k, h, p, s, obj, p[k] + 1);
    else if (v <= 0 && h->col_lb[k] <= p[k] - 1 && u + v >= -g)
      update_xj(k, h, p, s, obj, p[k] - 1);
  }
  if (sg * s[R] < -g) return -1;
  int left = 0, ncand = 0;
  for (int q = 0; q < *n; ++q) {
    const int k = list[q];
    bool stays = false;
    const int b = h->col_start[k], e = b + heur_col_len(h, k);
    for (int t = b; t < e && !stays; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || h->row_sense[i] == -2) continue;
      if (h->row_sense[i] == 0) {
        if (std::fabs(s[i]) > g) return -1;
      } else if (h->row_sense[i] * s[i] < -g) {
        stays = true;
      }
    }
    if (stays) {
      list[left++] = k;
      continue;
    }
    marks[k] = 0;
    collect_candidates(h, k, p, s, marks, cand, cap, &ncand, g);
  }
  *n = left;
  int sum = 0;
  for (int q = 0; q < left; ++q) {
    const int k = list[q], b = h->col_start[k], e = b + heur_col_len(h, k);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || h->row_sense[i] == -2) continue;
      if (h->row_sense[i] == 0) {
        if (std::fabs(s[i]) > g) return -1;
        continue;
      }
      if (!(h->row_sense[i] * s[i] < -g)) continue;
      sum += h->row_entries[i];
      if ((limit && sum > limit) || round_irow_to_feas(h, i, marks, p, s, g, obj) < 1) return -1;
    }
  }
  for (int q = 0; q < ncand; ++q) {
    const int c = cand[q];
    test_use_j3_improve_feas(h, c > 0 ? c - 1 : -c - 1, p, s, obj, g, c > 0);
  }
  return 2;
}

void test_use_j3_improve_feas(heur_ctx *h, int k, double *p, double *s, double *obj, double g,
                              bool rising) {
  double up = 1e30, dn = 1e30;
  const int b = h->col_start[k], e = b + heur_col_len(h, k);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    const double a = h->col_val[t];
    if (i < 0 || h->row_sense[i] == -2 || a == 0.0) continue;
    const int sg = h->row_sense[i];
    if (sg == 0) {  // an equality row keeps the column where it is
      if (std::fabs(s[i]) > g) return;
      up = dn = 0.0;
      continue;
    }
    if (sg * s[i] < -g) return;
    if (sg * a > 0)
      up = sg * s[i] <= g ? 0.0 : std::fmin(up, s[i] / a);
    else
      dn = sg * s[i] <= g ? 0.0 : std::fmin(dn, -s[i] / a);
  }
  const double c = h->obj_sign * h->cost[k], x = p[k];
  if (h->col_int_index[k] >= 0) {
    if (std::fabs(c) <= h->zero_tol) up /= 2, dn /= 2;
    if (up < 1e29) {
      double u = std::trunc(x + up) - x;
      up = std::fmax(0.0, u > up ? u - 1 : u);
    }
    if (dn < 1e29) {
      double d = x - std::trunc(x - dn);
      dn = std::fmax(0.0, d > dn ? d - 1 : d);
    }
  }
  if (up > 0 && (c < -h->zero_tol || (rising && std::fabs(c) <= h->zero_tol))) {
    const double v = std::fmin(h->col_ub[k], x + up);
    if (v > x + g && v < 1e29) update_xj(k, h, p, s, obj, v);
    return;
  }
  if (dn > 0 && (c > h->zero_tol || (!rising && std::fabs(c) <= h->zero_tol))) {
    const double v = std::fmax(h->col_lb[k], x - dn);
    if (v < x - g && v > -1e29) update_xj(k, h, p, s, obj, v);
  }
}

int ng_one_row_pass(ng_state &g) {
  heur_ctx *h = g.h;
  const int o = g.n;
  if (!(o > 2 && h->nrows + 6 * g.nlist0 < g.iwork_len && !g.any_nl &&
        (o <= 20 || (h->rhs_changed == 0 && o <= 100)) && g.ntouched >= 1))
    return 0;
  int sum = 0;
  for (int q = 0; q < o; ++q) sum += heur_col_len(h, g.list[q]);
  for (int q = 0; q < g.ntouched; ++q) {
    const int r = try_row(g, g.touched[q], o, sum);
    if (r == -2) continue;
    return r < 0 ? -1 : 0;
  }
  return 0;
}
