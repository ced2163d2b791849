// Penalty rounding of binaries: the method of models whose equality rows
// each hold a penalty column (a single-entry column with a coefficient above
// 1.001 in magnitude). Every listed integer column goes to its nearest whole
// value (halves away from zero), the penalty column of each violated equality
// takes up what the rounding left, the integer correction by slacks repairs
// the rows still violated, and columns that lie only in inequality rows are
// pushed toward their cheaper end within the room their rows leave. The point
// is handed over only when its recomputed slacks meet every row within the
// search's feasibility tolerance (the correction itself accepts 1e-5) and
// every integer column is whole.
#include <cmath>
#include <cstring>

#include "mip/heur/heur.h"

namespace {

constexpr double kPenaltyCoef = 1.001;      // a penalty coefficient exceeds this in magnitude
constexpr double kIncumbentMargin = 1e-8;   // relative margin a point must beat the incumbent by

struct pen {
  heur_ctx *h;
  double *p;  // work point
  double *s;  // work slacks
  double g;   // running objective (model's sense)
};

bool violated(const heur_ctx *h, int i, double s) {
  const int d = h->row_sense[i];
  if (d == 0) return std::fabs(s) > h->feas_tol;
  if (d == -1) return s > h->feas_tol;
  if (d == 1) return s < -h->feas_tol;
  return false;
}

bool penalty_column(const heur_ctx *h, int j, double a) {
  return std::fabs(a) > kPenaltyCoef && heur_col_len(h, j) == 1;
}

double clamp(double v, double lo, double hi) { return std::fmin(std::fmax(v, lo), hi); }

// Step 3: nearest whole value of every listed integer column.
void round_listed(heur_ctx *h, double *p, int nlist, const int *list) {
  for (int k = 0; k < nlist; ++k) {
    const int j = list[k], q = h->col_int_index[j];
    if (q < 0) continue;
    const double ilb = h->int_lb[q], iub = h->int_ub[q];
    if (ilb == iub) {
      p[j] = ilb;
      continue;
    }
    const double v = clamp(p[j], h->col_lb[j], h->col_ub[j]);
    const double r = v >= -h->feas_tol ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    p[j] = clamp(r, ilb, iub);
  }
}

// Step 5: the penalty column of each violated equality takes up its slack.
// An integer penalty column takes the rounded value, so no fractional
// integer column reaches the hand-over.
void penalty_fill(pen &c) {
  heur_ctx *h = c.h;
  for (int i = 0; i < h->nrows; ++i) {
    if (h->row_sense[i] != 0) continue;
    for (int t = h->row_start[i]; t < h->row_start[i + 1]; ++t) {
      const int j = h->row_col[t];
      const double a = h->row_val[t];
      if (j < 0 || !penalty_column(h, j, a) || !(std::fabs(c.s[i]) > h->feas_tol)) continue;
      double w = std::fmax(std::fmin((c.s[i] + a * c.p[j]) / a, h->col_ub[j]), h->col_lb[j]);
      if (h->col_int_index[j] >= 0) {
        double d = std::trunc(w + 0.5);
        if (w - h->feas_tol > d) d += 1.0;
        w = std::fmax(std::fmin(d, h->col_ub[j]), h->col_lb[j]);
      }
      c.s[i] += a * (c.p[j] - w);
      c.p[j] = w;
    }
  }
}

bool inequality_only(const heur_ctx *h, int j) {
  return heur_col_len(h, j) == h->col_down_locks[j] + h->col_up_locks[j];
}

// New value of column j pushed toward its cheaper end, or v when none.
double pushed_value(const heur_ctx *h, int j, double v, double o, double lo, double hi) {
  const bool integer = h->col_int_index[j] >= 0;
  if (o > h->zero_tol) {
    if (!integer) return lo < v - h->feas_tol ? lo : v;
    if (!(lo <= v - 1)) return v;
    double e = std::trunc(lo + 0.5);
    if (lo - h->feas_tol > e) e += 1.0;
    return e < v - 0.5 ? e : v;
  }
  if (!integer) return hi > v + h->feas_tol ? hi : v;
  if (!(hi >= v + 1)) return v;
  double d = std::trunc(hi + 0.5);
  if (d > hi + h->feas_tol) d -= 1.0;
  return d > v + 0.5 ? d : v;
}

// Step 10: objective push of inequality-only columns.
void objective_push(pen &c) {
  heur_ctx *h = c.h;
  for (int j = 0; j < h->ncols; ++j) {
    if (!inequality_only(h, j)) continue;
    const double v = c.p[j], o = h->cost[j] * h->obj_sign;
    const bool down = v > h->col_lb[j] + h->feas_tol && o > h->zero_tol;
    const bool up = v < h->col_ub[j] - h->feas_tol && o < -h->zero_tol;
    if (!down && !up) continue;
    double lo = v, hi = v;
    max_min_xj(h, j, c.p, c.s, &lo, &hi, h->feas_tol, -1, 1);
    const double n = pushed_value(h, j, v, o, lo, hi);
    if (n != v) update_xj(j, h, c.p, c.s, &c.g, n);
  }
}

// Step 11: the incumbent and cutoff tests outside block mode.
bool acceptable(const heur_ctx *h, double g) {
  if (h->nblocks != 0 && h->cur_block >= 0) return true;
  const double sg = h->obj_sign, inc = h->incumbent_obj;
  if (h->mip_status != 0 && !(sg * inc - (std::fabs(inc) + 1) * kIncumbentMargin > sg * g))
    return false;
  return !h->cutoff_set || sg * g <= sg * h->cutoff_obj;
}

bool evaluate(pen &c) {
  int err = 0;
  const double g = c.h->hooks.calc_objective(c.h, c.p, &err);
  if (err) return false;
  c.g = g;
  return c.h->hooks.calc_slacks(c.h, c.p, c.s) == 0;
}

int count_violated(const pen &c) {
  int n = 0;
  for (int i = 0; i < c.h->nrows; ++i) n += violated(c.h, i, c.s[i]) ? 1 : 0;
  return n;
}

// Steps 8 to 10: repair and push; false gives the point up.
bool repair(pen &c, const double *x, int *iwork, int s_len, int iwork_len) {
  heur_ctx *h = c.h;
  int nviol = count_violated(c);
  if (nviol == 0) return true;
  correct_ints_use_slacks_see_feas(h, c.p, x, c.s, c.s + h->nrows, iwork, s_len - h->nrows,
                                   iwork_len, &nviol);
  if (nviol != 0) return false;
  int err = 0;
  const double g = h->hooks.calc_objective(h, c.p, &err);
  if (err) return false;
  c.g = g;
  objective_push(c);
  return true;
}

}  // namespace

int bnb_try_round_bin_mul_pen_prob(heur_ctx *h, const double *x, double *p, int nlist,
                                   const int *list, int *found, int *iwork, double *s,
                                   int iwork_len, int s_len, int *ret) {
  if (h->is_nonlinear || s_len < h->nrows) return 0;
  std::memcpy(p, x, sizeof(double) * static_cast<size_t>(h->ncols));
  round_listed(h, p, nlist, list);
  pen c{h, p, s, 0.0};
  if (!evaluate(c)) return 0;
  penalty_fill(c);
  std::memset(h->int_work, 0, sizeof(int) * static_cast<size_t>(h->ncols));
  std::memset(h->int_work2, 0, sizeof(int) * static_cast<size_t>(h->nrows));
  if (!evaluate(c)) return 0;
  if (!repair(c, x, iwork, s_len, iwork_len)) return 0;
  if (!acceptable(h, c.g)) return 0;
  // The repair accepts rows within 1e-5; the hand-over wants feas_tol on
  // slacks recomputed from the point itself.
  if (!heur_point_integral(h, p) || h->hooks.calc_slacks(h, p, s) != 0 ||
      !(do_slack_feas(h, s) < h->feas_tol))
    return 0;
  h->hooks.update_ipsol(h, p, c.g, ret);
  if (h->n_heur_sols) *found = 1;
  return 1;
}
