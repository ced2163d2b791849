// Double switches in tight GUB rows: a local search on a rounded, feasible
// point. In a GUB row at its bound the one moves from the member that holds
// it to another member, and every semi-free inequality row the two flips
// touch is rebalanced by that row's own slack column (a singleton column,
// found through the slack map). A switch is taken when its price is below
// minus the minimum gain; passes repeat while switches are taken.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "mip/heur/heur_gub_round.h"

namespace {

constexpr int kMaxMembers = 5;   // GUB rows with more members are passed over
constexpr int kMaxPasses = 100;  // bound on the passes (each must lower the objective)

struct dsw {
  heur_ctx *h;
  double *p, *s;
  const int *map;
  double tol;
};

bool ineq(const heur_ctx *h, int i) { return h->row_sense[i] == 1 || h->row_sense[i] == -1; }
double flip_cost(const heur_ctx *h, int j, const double *p) {
  return h->cost[j] * h->obj_sign * (1 - 2 * p[j]);
}

// The slack-column rule for row r at slack u: the new value of the row's
// slack column, or its old value when nothing moves; *m gets the column.
double slack_rule(const dsw &c, int r, double u, int *m) {
  const heur_ctx *h = c.h;
  *m = -1;
  if (!ineq(h, r) || !c.map[r] || !(std::fabs(u) > c.tol)) return 0.0;
  const int k = c.map[r] - 1;
  *m = k;
  const double x = c.p[k];
  if (h->col_lb[k] == h->col_ub[k]) return x;
  const double G = heur_coef_in(h, k, r), t = x + u / G, sg = h->row_sense[r];
  const double w = h->cost[k] * h->obj_sign;
  const bool integer = h->col_int_index[k] >= 0;
  if (sg * u < -c.tol) {
    if (sg * G < 0) {
      const double n = heur_up_value(h, k, t, c.tol);
      return n > x + c.tol ? n : x;
    }
    const double n = heur_down_value(h, k, t, c.tol);
    return n < x - c.tol ? n : x;
  }
  if (sg * G < 0) {
    double n = std::fmax(t, h->col_lb[k]);
    if (integer) n = std::fmax(std::ceil(n - c.tol), h->col_lb[k]);
    return w > h->zero_tol && n < x - c.tol ? n : x;
  }
  double n = std::fmin(t, h->col_ub[k]);
  if (integer) n = std::fmin(std::floor(n + c.tol), h->col_ub[k]);
  return w < -h->zero_tol && n > x + c.tol ? n : x;
}

double rule_cost(const dsw &c, int r, double u, bool *covered) {
  int m = -1;
  const double n = slack_rule(c, r, u, &m);
  *covered = m >= 0;
  return m >= 0 ? c.h->cost[m] * c.h->obj_sign * (n - c.p[m]) : 0.0;
}

// Price of flipping j alone; *flag when at most one row stays uncovered.
double price_single(const dsw &c, int j, bool *flag) {
  const heur_ctx *h = c.h;
  double cost = flip_cost(h, j, c.p);
  int uncovered = 0;
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || heur_is_gub_row(h, i)) continue;
    bool cov = false;
    cost += rule_cost(c, i, c.s[i] + h->col_val[t] * (2 * c.p[j] - 1), &cov);
    if (!cov) ++uncovered;
  }
  *flag = uncovered <= 1;
  return cost;
}

// Slack of row i after the flips of j (coefficient aj) and j2.
double after_both(const dsw &c, int i, int j, double aj, int j2) {
  return c.s[i] + aj * (2 * c.p[j] - 1) + heur_coef_in(c.h, j2, i) * (2 * c.p[j2] - 1);
}

// Price of the double switch j -> j2; *flag when at most one row of j2's
// own is uncovered.
double price_double(const dsw &c, int j, int j2, bool *flag) {
  const heur_ctx *h = c.h;
  double cost = flip_cost(h, j, c.p) + flip_cost(h, j2, c.p);
  const int b = h->col_start[j], e = b + heur_col_len(h, j);
  bool cov = false;
  for (int t = b; t < e; ++t) {
    const int i = h->col_row[t];
    if (i >= 0 && !heur_is_gub_row(h, i))
      cost += rule_cost(c, i, after_both(c, i, j, h->col_val[t], j2), &cov);
  }
  int uncovered = 0;
  const int b2 = h->col_start[j2], e2 = b2 + heur_col_len(h, j2);
  for (int t = b2; t < e2; ++t) {
    const int i = h->col_row[t];
    if (i < 0 || heur_coef_in(h, j, i) != 0.0) continue;
    const double u = c.s[i] + h->col_val[t] * (2 * c.p[j2] - 1);
    cost += rule_cost(c, i, u, &cov);
    if (!cov || !(std::fabs(u) > c.tol)) ++uncovered;
  }
  *flag = uncovered <= 1;
  return cost;
}

void apply_double(dsw &c, int j, int j2, double *obj) {
  heur_ctx *h = c.h;
  update_xj(j, h, c.p, c.s, obj, 1 - c.p[j]);
  update_xj(j2, h, c.p, c.s, obj, 1 - c.p[j2]);
  for (int col : {j, j2}) {
    const int b = h->col_start[col], e = b + heur_col_len(h, col);
    for (int t = b; t < e; ++t) {
      const int i = h->col_row[t];
      if (i < 0 || heur_is_gub_row(h, i) || (col == j2 && heur_coef_in(h, j, i) != 0.0)) continue;
      int m = -1;
      const double n = slack_rule(c, i, c.s[i], &m);
      if (m >= 0 && n != c.p[m]) update_xj(m, h, c.p, c.s, obj, n);
    }
  }
}

bool binary01(const heur_ctx *h, int j) { return h->col_lb[j] == 0.0 && h->col_ub[j] == 1.0; }

// The best partner of j in GUB row g: lowest price below -min_gain.
int best_partner(const dsw &c, int g, int j, double min_gain, double *price) {
  const heur_ctx *h = c.h;
  int best = -1;
  for (int q = h->row_start[g]; q < h->row_start[g + 1]; ++q) {
    const int k = h->row_col[q];
    if (k < 0 || k == j || !binary01(h, k)) continue;
    bool flag = false;
    const double pr = price_double(c, j, k, &flag);
    if (flag && pr < -min_gain && (best < 0 || pr < *price)) best = k, *price = pr;
  }
  return best;
}

// The first member at one of tight GUB row g, or -1.
int member_at_one(const heur_ctx *h, int g, const double *p) {
  for (int q = h->row_start[g]; q < h->row_start[g + 1]; ++q) {
    const int j = h->row_col[q];
    if (j < 0 || !binary01(h, j)) continue;
    const double lit = heur_gub_sign(h, g, h->row_val[q]) > 0 ? p[j] : 1 - p[j];
    if (lit > 0.5) return j;
  }
  return -1;
}

// Step 3: candidates of one pass; returns their number.
int collect(dsw &c, int *marks, double min_gain, unsigned char *cand, int cap) {
  heur_ctx *h = c.h;
  int n = 0;
  for (int g = 0; g < h->nrows && n < cap; ++g) {
    if (!heur_is_gub_row(h, g) || std::fabs(c.s[g]) > c.tol) continue;
    if (h->row_start[g + 1] - h->row_start[g] > kMaxMembers) continue;
    const int j = member_at_one(h, g, c.p);
    bool flag = false;
    if (j < 0 || marks[j]) continue;
    price_single(c, j, &flag);
    double pr = 0.0;
    if (!flag || best_partner(c, g, j, min_gain, &pr) < 0) continue;
    const heur_triple t{j, 0, static_cast<float>(-pr)};
    std::memcpy(cand + sizeof t * static_cast<size_t>(n++), &t, sizeof t);
    marks[j] = g + 1;
  }
  if (n >= 2) std::qsort(cand, static_cast<size_t>(n), sizeof(heur_triple), compare_if_rsort);
  return n;
}

}  // namespace

int try_improve_obj_use_gubs(heur_ctx *h, double *p, double *s, double *obj, int *marks, int *map,
                             double min_gain, double tol, unsigned char *cand, int cand_cap) {
  if (!h->gub_disjoint) return 0;
  int entries = 0;
  for (int i = 0; i < h->nrows; ++i) {
    if (!(h->row_flags[i] & 0x2000) || !ineq(h, i) || heur_is_gub_row(h, i)) continue;
    for (int q = h->row_start[i]; q < h->row_start[i + 1]; ++q) {
      const int k = h->row_col[q];
      if (k >= 0 && h->col_lb[k] != h->col_ub[k] && heur_col_len(h, k) == 1) {
        map[i] = k + 1, ++entries;
        break;
      }
    }
  }
  int result = 0;
  dsw c{h, p, s, map, tol};
  for (int pass = 0; entries > 0 && pass < kMaxPasses; ++pass) {
    const int n = collect(c, marks, min_gain, cand, cand_cap);
    bool switched = false, restart = false;
    for (int k = 0; k < n && !restart; ++k) {
      heur_triple t;
      std::memcpy(&t, cand + sizeof t * static_cast<size_t>(k), sizeof t);
      const int j = t.col, g = marks[j] - 1;
      double pr = 0.0;
      if (g < 0 || member_at_one(h, g, p) != j) continue;
      const int j2 = best_partner(c, g, j, min_gain, &pr);
      if (j2 < 0) continue;
      const double b = *obj * h->obj_sign;
      apply_double(c, j, j2, obj);
      result = 1, switched = true;
      if (*obj * h->obj_sign > b) restart = true;
    }
    for (int k = 0; k < n; ++k) {
      heur_triple t;
      std::memcpy(&t, cand + sizeof t * static_cast<size_t>(k), sizeof t);
      marks[t.col] = 0;
    }
    if (!switched) break;
  }
  std::memset(map, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  return result;
}
