// Row repair of a projected point over a caller's row list, and the small
// helpers it needs. A caller that hands the pump a list of rows asks for
// points that hold those rows: before a projected point is tested for
// integrality, each violated listed inequality row is repaired by moving
// lock-free columns of the row in their free direction (the column whose
// objective gains most per unit of row first); a point that then holds every
// row is polished (lock-free continuous columns moved towards their cheaper
// bound as far as the rows allow) and accepted.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace {

constexpr double kMinStep = 1e-6;  // moves this small are left out

double row_violation(int type, double s) {
  if (type == 0) return std::fabs(s);
  if (type == 1) return std::fmax(0.0, -s);
  if (type == -1) return std::fmax(0.0, s);
  return 0.0;
}

// Moves column j of x by (new - old): the slacks of its rows follow.
void shift(const bnbdata *bnb, int j, double v, double *x, double *s) {
  const pump_span c = pump_col(bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] >= 0) s[c.idx[t]] -= c.val[t] * (v - x[j]);
  x[j] = v;
}

// The value lock-free column j takes to bring the slack s of a row with
// coefficient a to 0, within its bounds, rounded in its free direction for
// an integer column.
double repair_value(const bnbdata *bnb, int j, double x, double s, double a) {
  const double L = bnb->lb[j], U = bnb->ub[j];
  double v = std::fmin(std::fmax(x + s / a, L), U);
  if (bnb->ip.intmap[j] >= 0) {
    v = pump_rises_free(pump_colclass(bnb, j)) ? std::ceil(v - bnb->inttol)
                                               : std::floor(v + bnb->inttol);
    v = std::fmin(std::fmax(v, L), U);
  }
  return v;
}

// Repairs one violated inequality row i of the point.
void repair_row(bnbdata *bnb, int i, double *x, double *s, double tol) {
  const int type = bnb->lp.rowtype[i];
  const double sg = pump_sense(bnb);
  const double *cost = bnb->model->cost;
  const pump_span r = pump_row(bnb, i);
  std::vector<char> used(static_cast<size_t>(r.e - r.b), 0);
  while (row_violation(type, s[i]) > tol) {
    int best = -1;
    double best_ratio = 0;
    for (int u = r.b; u < r.e; ++u) {
      const int j = r.idx[u];
      const int cls = j >= 0 ? pump_colclass(bnb, j) : 0;
      if (j < 0 || used[static_cast<size_t>(u - r.b)] || r.val[u] == 0 || !pump_lock_free(cls) ||
          bnb->lb[j] == bnb->ub[j])
        continue;
      const double q = sg * cost[j] * (pump_rises_free(cls) ? -1 : 1) / std::fabs(r.val[u]);
      if (q < 0 && (best < 0 || q < best_ratio)) best = u, best_ratio = q;
    }
    if (best < 0) return;
    used[static_cast<size_t>(best - r.b)] = 1;
    const int j = r.idx[best];
    const double v = repair_value(bnb, j, x[j], s[i], r.val[best]);
    const bool rises = pump_rises_free(pump_colclass(bnb, j));
    if ((rises && v > x[j]) || (!rises && v < x[j])) shift(bnb, j, v, x, s);
  }
}

}  // namespace

void bnb_ZQcalSlacks(const bnbdata *bnb, const double *x, double *slack) {
  for (int i = 0; i < bnb->lp.m; ++i) {
    double act = 0;
    const pump_span r = pump_row(bnb, i);
    for (int u = r.b; u < r.e; ++u)
      if (r.idx[u] >= 0) act += r.val[u] * x[r.idx[u]];
    slack[i] = bnb->rhs[i] - act;
  }
}

double pump_slack_violation(const bnbdata *bnb, const double *slack) {
  double v = 0;
  for (int i = 0; i < bnb->lp.m; ++i) v = std::fmax(v, row_violation(bnb->lp.rowtype[i], slack[i]));
  return v;
}

double round_rounds(bnbdata *bnb, double *x, double *s, solution *sol, double initial) {
  const double sg = pump_sense(bnb), tol = bnb->feas_tol;
  const double *cost = bnb->model->cost;
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (!pump_lock_free(pump_colclass(bnb, j)) || bnb->ip.intmap[j] >= 0) continue;
    const double q = cost[j];
    double step = sg * q > 0 ? x[j] - bnb->lb[j] : (sg * q < 0 ? x[j] - bnb->ub[j] : 0.0);
    if (!(std::fabs(step) > kMinStep)) continue;
    const pump_span c = pump_col(bnb, j);
    for (int t = c.b; t < c.e; ++t) {
      const int i = c.idx[t];
      const int type = i >= 0 ? bnb->lp.rowtype[i] : -2;
      if (type == -2 || c.val[t] == 0) continue;
      const double o = type == 1 ? 1.0 : (type == -1 ? -1.0 : 0.0), a = c.val[t];
      // Lowering x by step raises the slack by a * step; a row may use up
      // its room but not go past it.
      if ((step * a + s[i]) * o < -tol) {
        const double cut = -s[i] / a;
        step = cut * step > 0 ? cut : 0.0;  // never past the row, never backwards
      }
      if (o == 0 && step * a != 0) step = 0.0;  // equality rows keep their activity
    }
    if (!(std::fabs(step) > kMinStep)) continue;
    x[j] -= step;
    for (int t = c.b; t < c.e; ++t)
      if (c.idx[t] >= 0) s[c.idx[t]] += c.val[t] * step;
    if (sol) sol->obj -= q * step;
  }
  return initial;
}

int set_feas_use_list(bnbdata *bnb, solution *sol, int k, const int *rows, double *s, double tol) {
  bnb_ZQcalSlacks(bnb, sol->x, s);
  for (int t = 0; t < k; ++t) {
    const int i = rows[t];
    if (i < 0 || i >= bnb->lp.m) continue;
    const int type = bnb->lp.rowtype[i];
    if ((type == 1 && s[i] < -tol) || (type == -1 && s[i] > tol))
      repair_row(bnb, i, sol->x, s, tol);
  }
  if (pump_slack_violation(bnb, s) > tol) return 0;
  sol->obj = cal_objval(bnb, bnb->model->cost, sol->x);
  bnb->lp_infeas = tol;
  round_rounds(bnb, sol->x, s, sol, 0.0);
  return 1;
}

int compare_if2_sort(const void *a, const void *b) {
  const auto *x = static_cast<const heur_pair_f2 *>(a), *y = static_cast<const heur_pair_f2 *>(b);
  const bool xn = x->index < 0, yn = y->index < 0;
  if (xn != yn) return xn ? -1 : 1;
  if (x->key1 != y->key1) return x->key1 < y->key1 ? -1 : 1;
  if (x->key2 != y->key2) return x->key2 < y->key2 ? -1 : 1;
  return 0;
}
