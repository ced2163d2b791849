// Coefficient reduction of a candidate row.
//
// coef_red_cons relaxes a row (dir +1: activity <= rhs, -1: >=) by dropping
// terms that only raise its greatest activity and have no usable upper
// bound (moved to their lower bounds), optionally every other eligible
// raising term as well, and then applies the classical coefficient reduction
// to its integer columns: with l = rhs - (greatest activity) negative, a
// coefficient larger than -l in the raising direction is cut back to -l, and
// a lowering coefficient beyond l is cut back to l, the right-hand side
// moving with it. The row stays a valid relaxation of the input row. Slack
// columns of >= model rows are read with their sign turned during the call.
#include <cmath>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;
constexpr double kInf = 1e30;

struct red_row {
  const bnbdata *bnb;
  const double *lb, *ub, *x, *slack;
  int nnz, dir, mode;
  double tol;
  const int *ind;
  double *coef;
  double *rhs;
  int *colpos;
  int *ndropped;
};

bool continuous_col(const bnbdata *bnb, int k) {
  return bnb->ip.intmap[k] < 0 && !(bnb->lp.colflags[k] & COLF_IMPLINT);
}

double slack_ub(const bnbdata *bnb, int s) {
  if (bnb->lp.rowtype[s] == LPD_ROW_EQ || (bnb->lp.rowflags[s] & ROWF_EQLIKE)) return 0.0;
  return bnb->row_slack_ub ? bnb->row_slack_ub[s] : kInf;
}

bool mode_allows(const red_row &R, double dist) { return R.mode == 0 || std::fabs(dist) < R.tol; }

void drop_structural(red_row &R, int t, int k) {
  *R.rhs -= R.coef[t] * R.lb[k];
  R.coef[t] = 0.0;
  if (R.colpos) R.colpos[k] = -(R.bnb->lp.n + 2);
  ++*R.ndropped;
}

// Pass 1: l = rhs - greatest activity; unbounded raising terms dropped.
bool first_pass(red_row &R, double *l) {
  const int n = R.bnb->lp.n, m = R.bnb->lp.m;
  *l = *R.rhs;
  for (int t = 0; t < R.nnz; ++t) {
    const double a = R.coef[t];
    const int k = R.ind[t];
    if (a == 0.0) continue;
    const bool raising = R.dir * a > 0;
    if (k < n) {
      if (R.colpos && R.colpos[k] < 0) continue;
      if (R.lb[k] > -kInf) *l -= a * R.lb[k];
      if (raising && R.ub[k] >= kBig) {
        if (!(continuous_col(R.bnb, k) && R.lb[k] >= 0 && mode_allows(R, R.x[k] - R.lb[k])))
          return false;
        drop_structural(R, t, k);
      } else if (raising) {
        *l -= R.lb[k] > -kInf ? a * (R.ub[k] - R.lb[k]) : a * R.ub[k];
      } else if (R.lb[k] <= -kInf) {
        return false;
      }
      continue;
    }
    const int s = k - n;
    if (s >= m) return false;  // slacks of pooled cuts are not handled here
    const double S = slack_ub(R.bnb, s);
    if (raising && S >= kBig) {
      if (!mode_allows(R, R.slack ? R.slack[s] : 0.0)) return false;
      R.coef[t] = 0.0;
      ++*R.ndropped;
    } else if (raising) {
      *l -= a * S;
    }
  }
  return true;
}

// Pass 2: every other eligible raising term goes to its lower bound.
void second_pass(red_row &R, double *l) {
  const int n = R.bnb->lp.n;
  for (int t = 0; t < R.nnz; ++t) {
    const double a = R.coef[t];
    const int k = R.ind[t];
    if (a == 0.0 || !(R.dir * a > 0)) continue;
    if (k >= n) {
      const double S = slack_ub(R.bnb, k - n);
      if (!mode_allows(R, R.slack ? R.slack[k - n] : 0.0) || S >= kBig) continue;
      R.coef[t] = 0.0, *l += a * S, ++*R.ndropped;
      continue;
    }
    if ((R.colpos && R.colpos[k] < 0) || !(std::fabs(a) > R.bnb->zero_tol) || R.lb[k] < 0) continue;
    if (!mode_allows(R, R.x[k] - R.lb[k]) || !(std::fabs((R.ub[k] - R.lb[k]) * a) < kBig)) continue;
    *R.rhs -= a * R.lb[k];
    *l += (R.ub[k] - R.lb[k]) * a;
    R.coef[t] = 0.0;
    if (continuous_col(R.bnb, k) && R.lb[k] != R.ub[k]) {
      if (R.colpos) R.colpos[k] = -(n + 2);
      ++*R.ndropped;
    }
  }
}

// Pass 3: classical coefficient reduction of integer columns.
int third_pass(red_row &R, double *l) {
  const bnbdata *bnb = R.bnb;
  const int n = bnb->lp.n;
  int changes = 0;
  for (int t = 0; t < R.nnz; ++t) {
    const int k = R.ind[t];
    const double a = R.coef[t];
    if (k >= n || a == 0.0) continue;
    const bool implint = bnb->lp.colflags[k] & COLF_IMPLINT;
    const bool integer = bnb->ip.intmap[k] >= 0 && R.lb[k] > -kInf && R.lb[k] != R.ub[k] &&
                         std::fabs(a) > bnb->zero_tol && !(R.colpos && R.colpos[k] < 0);
    if (!integer && !implint) continue;
    const double s = R.dir * *l;
    if (!(s > -kBig) || !(s <= 0)) continue;
    // The oriented reduced value: 0 near 0, unchanged within the feasibility tolerance.
    auto oriented = [&](double v, double keep) {
      if (s > -bnb->zero_tol) return 0.0;
      if (s > -bnb->feas_tol) return keep;
      return v;
    };
    if (R.dir * a < 0) {
      if (!(R.dir * a < s)) continue;
      const double a2 = R.dir * oriented(s, R.dir * a);
      if (!(std::fabs(a2 - a) > 1e-4 * (std::fabs(a) + 1))) continue;
      if (R.lb[k] != 0.0) *R.rhs += R.lb[k] * (a2 - a);
      R.coef[t] = a2, ++changes;
    } else if (R.ub[k] < kInf) {
      if (!(-R.dir * a < s && s < 0)) continue;
      const double a2 = R.dir * oriented(-s, R.dir * a);
      if (!(std::fabs(a2 - a) > 1e-4 * (std::fabs(a) + 1))) continue;
      *R.rhs -= (a - a2) * R.ub[k];
      *l -= (a - a2) * (R.ub[k] - R.lb[k]);
      R.coef[t] = a2, ++changes;
    }
  }
  return changes;
}

}  // namespace

int coef_red_cons(const bnbdata *bnb, const double *lb, const double *ub, const double *x,
                  const double *slack, int nnz, int dir, double tol, const int *ind, double *coef,
                  double *rhs, int *colpos, int *ndropped, int mode) {
  *ndropped = 0;
  if (nnz <= 0) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  // Slacks of >= model rows are read with the sign of a <= row.
  auto turn = [&]() {
    for (int t = 0; t < nnz; ++t) {
      const int s = ind[t] - n;
      if (s >= 0 && s < m && bnb->lp.rowtype[s] < 0) coef[t] = -coef[t];
    }
  };
  turn();
  red_row R{bnb,  lb,  ub,  x,    slack, nnz,    dir < 0 ? -1 : 1,
            mode, tol, ind, coef, rhs,   colpos, ndropped};
  double l = 0;
  int result = 0;
  if (first_pass(R, &l)) {
    second_pass(R, &l);
    result = third_pass(R, &l) + *ndropped;
  }
  turn();
  return result;
}
