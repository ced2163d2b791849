// Moves of binary members of GUB rows and their prices, for the GUB
// rounding: the slack and the cost of flipping a member to its other end
// (the cost includes repairing the inequality rows the flip breaks with
// columns their rows let move one way), the test whether a member may go to
// one in its GUB equation, and the price and execution of a switch, in which
// a member goes to one and the member at one in its GUB equation goes to
// zero (the partner's rows with surplus are then spent by a singleton
// one-direction column where that pays). Nothing here allocates.
#include <cmath>

#include "mip/heur/heur_gub_round.h"

namespace {

constexpr double kNone = 1e30;  // smallest oriented slack when the column has no such row

double flip_cost(const heur_ctx *h, int j, const double *p) {
  return h->cost[j] * h->obj_sign * (1 - 2 * p[j]);
}

}  // namespace

bool heur_is_gub_row(const heur_ctx *h, int i) {
  const unsigned c = heur_row_class(h, i);
  return (c == 3 || c == 15) && h->row_sense[i] != -2;
}

double heur_gub_sign(const heur_ctx *h, int i, double a) {
  return heur_row_class(h, i) == 15 ? -a : a;
}

int heur_first_gub_row(const heur_ctx *h, int j) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] >= 0 && heur_is_gub_row(h, h->col_row[t])) return h->col_row[t];
  return -1;
}

double heur_coef_in(const heur_ctx *h, int j, int i) {
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t)
    if (h->col_row[t] == i) return h->col_val[t];
  return 0.0;
}

double heur_up_value(const heur_ctx *h, int m, double v, double tol) {
  v = std::fmin(v, h->col_ub[m]);
  if (h->col_int_index[m] < 0) return v;
  double f = std::floor(v + tol);
  if (v - tol > f) f += 1;
  return std::fmin(f, h->col_ub[m]);
}

double heur_down_value(const heur_ctx *h, int m, double v, double tol) {
  v = std::fmax(v, h->col_lb[m]);
  if (h->col_int_index[m] < 0) return v;
  return std::fmax(std::floor(v + tol), h->col_lb[m]);
}

// Repair rule on row r at slack u: the objective change of the moves.
double heur_gub_repair_cost(const heur_ctx *h, int r, const double *p, double u, double tol) {
  const int d = h->row_sense[r];
  double cost = 0.0;
  for (int q = h->row_start[r]; q < h->row_start[r + 1] && d * u < -tol; ++q) {
    const int m = h->row_col[q];
    if (m < 0 || h->col_lb[m] == h->col_ub[m]) continue;
    const double a = h->row_val[q], x = p[m], t = x + u / a;
    double n = x;
    if (h->col_class[m] == 4) {
      const double k = heur_up_value(h, m, t, tol);
      if (k > x + tol) n = k;
    } else if (h->col_class[m] == 3) {
      const double l = heur_down_value(h, m, t, tol);
      if (l < x + tol) n = l;
    }
    if (n == x) continue;
    u -= a * (n - x);
    cost += h->cost[m] * h->obj_sign * (n - x);
  }
  return cost;
}

// Surplus rule on row r at slack u: the first singleton one-direction
// member that can spend the surplus and its new value; -1 for none.
int heur_gub_surplus_move(const heur_ctx *h, int r, const double *p, double u, double tol,
                          double *nv) {
  for (int q = h->row_start[r]; q < h->row_start[r + 1]; ++q) {
    const int m = h->row_col[q];
    if (m < 0 || h->col_lb[m] == h->col_ub[m] || heur_col_len(h, m) != 1) continue;
    const double a = h->row_val[q], x = p[m], t = x + u / a;
    if (h->col_class[m] == 3) {
      double k = std::fmin(t, h->col_ub[m]);
      if (h->col_int_index[m] >= 0) k = std::floor(k + tol);
      if (k > x + tol) return *nv = k, m;
    } else if (h->col_class[m] == 4) {
      double l = std::fmax(t, h->col_lb[m]);
      if (h->col_int_index[m] >= 0) {
        double f = std::floor(l + tol);
        if (l - tol > f) f += 1;
        l = f;
      }
      if (l < x + tol) return *nv = l, m;
    }
  }
  return -1;
}

double cal_slack_go_to_one(heur_ctx *h, int j, const double *p, const double *s, int *count,
                           double tol) {
  double best = kNone;
  *count = 0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
    if (i < 0 || (d != 1 && d != -1) || (h->row_flags[i] & 0x2000) || heur_is_gub_row(h, i))
      continue;
    const double o = d * (s[i] + h->col_val[t] * (2 * p[j] - 1));
    best = std::fmin(best, o);
    if (o < -tol) ++*count;
  }
  return best;
}

double cal_cost_go_to_one(heur_ctx *h, int j, const double *p, const double *s, double tol) {
  double cost = flip_cost(h, j, p);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
    if (i < 0 || (d != 1 && d != -1)) continue;
    const double u = s[i] + h->col_val[t] * (2 * p[j] - 1);
    if (d * u < -tol) cost += heur_gub_repair_cost(h, i, p, u, tol);
  }
  return cost;
}

int test_if_round_up_gub_eq(heur_ctx *h, int j, const double *p, const double *s, double tol) {
  int gubs = 0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || h->row_sense[i] == -2) continue;
    const double a = h->col_val[t];
    if (heur_is_gub_row(h, i)) {
      if (h->row_sense[i] != 0 || ++gubs > 1) return 0;
      const double lit = heur_gub_sign(h, i, a) > 0 ? p[j] : 1 - p[j];
      if (lit > 0.5) return 0;
    } else if (h->row_sense[i] == 0) {
      return 0;
    } else if (h->row_sense[i] * (s[i] + a * (2 * p[j] - 1)) < -tol) {
      return 0;
    }
  }
  return gubs == 1 ? 1 : 0;
}

// The member at one in GUB row g (other than j) that a switch to j turns
// off; -1 for none. A literal of exactly one half is not at one.
int heur_gub_partner(const heur_ctx *h, int g, int j, const double *p) {
  for (int q = h->row_start[g]; q < h->row_start[g + 1]; ++q) {
    const int o = h->row_col[q];
    if (o < 0 || o == j || !(h->col_flags[o] & 0x2) || h->col_lb[o] == h->col_ub[o]) continue;
    const double sg = heur_gub_sign(h, g, h->row_val[q]);
    if ((sg > 0 && p[o] > 0.5) || (sg < 0 && p[o] < 0.5)) return o;
  }
  return -1;
}

double cal_cost_go_swith_to_j(heur_ctx *h, int j, double *p, double *s, double *, double tol) {
  double cost = flip_cost(h, j, p);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
    if (i < 0 || (d != 1 && d != -1) || heur_is_gub_row(h, i)) continue;
    const double u = s[i] + h->col_val[t] * (2 * p[j] - 1);
    if (d * u < -tol) cost += heur_gub_repair_cost(h, i, p, u, tol);
  }
  const int g = heur_first_gub_row(h, j);
  if (g < 0) return 1.0;
  const double v = p[j];
  update_xj_2(h, j, p, s, v > 0.5 ? 0.0 : 1.0);
  const int o = heur_gub_partner(h, g, j, p);
  if (o >= 0) {
    cost += flip_cost(h, o, p);
    const int ob = h->col_start[o], oe = ob + heur_col_len(h, o);
    for (int t = ob; t < oe; ++t) {
      const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
      if (i < 0 || (d != 1 && d != -1)) continue;
      const double u = s[i] + h->col_val[t] * (2 * p[o] - 1);
      double nv = 0.0;
      if (d * u <= tol) continue;
      const int m = heur_gub_surplus_move(h, i, p, u, tol, &nv);
      if (m >= 0) cost += h->cost[m] * h->obj_sign * (nv - p[m]);
    }
  }
  update_xj_2(h, j, p, s, v);
  return o >= 0 ? cost : 1.0;
}

int go_swith_to_j(heur_ctx *h, int j, double *p, double *s, double *obj, double tol) {
  const int g = heur_first_gub_row(h, j);
  if (g < 0) return 0;
  const double v = p[j];
  update_xj(j, h, p, s, obj, v > 0.5 ? 0.0 : 1.0);
  const int o = heur_gub_partner(h, g, j, p);
  if (o < 0) {
    update_xj(j, h, p, s, obj, v);
    return 0;
  }
  update_xj(o, h, p, s, obj, p[o] > 0.5 ? 0.0 : 1.0);
  const int ob = h->col_start[o], oe = ob + heur_col_len(h, o);
  for (int t = ob; t < oe; ++t) {
    const int i = h->col_row[t], d = i >= 0 ? h->row_sense[i] : 0;
    if (i < 0 || (d != 1 && d != -1) || !(d * s[i] > tol)) continue;
    double nv = 0.0;
    const int m = heur_gub_surplus_move(h, i, p, s[i], tol, &nv);
    if (m >= 0) update_xj(m, h, p, s, obj, nv);
  }
  return 1;
}
