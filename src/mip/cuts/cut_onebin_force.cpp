// The forcing step of the one-binary-row implication cuts.
//
// In a row with several binaries, a binary forces the row when, moved off
// its min-activity value, it alone takes up the row's whole slack over the
// minimum activity: every other term must then sit at its min-activity
// bound. The forcing binaries are listed (code k for a positive coefficient
// at position k, -1-k for a negative one), and each other term j gets the
// cut d_j <= r_j (1 - sum of the listed literals), d_j its distance from
// that bound and r_j its range. Two listed literals on at once break the
// row, so the sum counts at most one of them at an integer point.
#include <algorithm>
#include <cmath>

#include "mip/cuts/cut_onebin.h"

namespace {

constexpr double kInf = 1e30;      // a bound at or beyond it is infinite here
constexpr double kRangeInf = 1e28; // a range at or beyond it is unbounded
constexpr int kMaxList = 1000;

// Minimum activity of the row; false when a min-activity bound is infinite
// or the activity too large to test slacks on.
bool min_activity(const onebin_row &R, double *m) {
  double s = 0;
  for (int k = 0; k < R.n; ++k) {
    if (R.a[k] == 0) continue;
    const int j = R.idx[k];
    const double ap = R.ap(k);
    if (ap >= 0) {
      if (R.lb[j] <= -kInf) return false;
      s += ap * R.lb[j];
    } else {
      if (R.ub[j] >= kInf) return false;
      s += ap * R.ub[j];
    }
  }
  *m = s;
  return std::fabs(s) < 1e8;
}

// Range of a non-binary term that a forcing cut can carry (0: none).
double cut_range(const onebin_row &R, int k) {
  const int j = R.idx[k];
  const double r = R.ub[j] - R.lb[j];
  return r > 0 && r < kRangeInf ? r : 0.0;
}

// The forcing cuts of every eligible non-binary term; the number filed.
int file_forcing_cuts(const onebin_row &R, const int *list, int nl, double S) {
  std::fill(R.coef, R.coef + R.n, 0.0);
  int filed = 0;
  for (int k = 0; k < R.n; ++k) {
    if (R.a[k] == 0 || R.binary(k) || R.marked(k)) continue;
    const double r = cut_range(R, k);
    if (r == 0 || !(R.dist(k) / r - 1 + S > R.viol)) continue;
    const int j = R.idx[k];
    double rhs = R.ap(k) >= 0 ? R.ub[j] : -R.lb[j];
    R.coef[k] = R.ap(k) >= 0 ? 1.0 : -1.0;
    R.mark(k);
    for (int t = 0; t < nl; ++t) {
      if (list[t] >= 0) {
        R.coef[list[t]] = r;
      } else {
        R.coef[-1 - list[t]] = -r;
        rhs -= r;
      }
    }
    const int rc = bnb_add_cut(R.ctx, R.limit, 1, R.n, R.idx, R.coef, R.ctx->view.zero_tol, rhs,
                               R.counter, 0, nullptr, 0, "ONEBIN");
    // The cuts filed before a refusal stay filed and are counted.
    if (rc != CUT_FILED) return filed;
    ++filed;
    R.coef[k] = 0;
  }
  return filed;
}

}  // namespace

int onebin_forcing_cuts(const onebin_row &R, int *list, int list_cap) {
  const search_view &sv = R.ctx->view;
  const double zt = sv.zero_tol;
  double m = 0;
  if (!min_activity(R, &m)) return -1;
  const int L = std::min(list_cap, kMaxList);
  // A binary whose coefficient lies within the feasibility tolerance of 0
  // does not force anything: two of them on keep the row.
  const double tiny = sv.feas_tol * (std::fabs(R.b) + 1);
  int nl = 0;
  double S = 0, B = 0;
  bool have_best = false;
  for (int k = 0; k < R.n; ++k) {
    if (R.a[k] == 0) continue;
    const int j = R.idx[k];
    const double ap = R.ap(k);
    if (R.binary(k)) {
      if (nl == L) break;
      const bool up = ap > 0 && std::fabs((R.b - m) - ap) < zt;
      const bool down = ap < 0 && std::fabs(R.b - (m - ap)) < zt;
      if ((up || down) && std::fabs(ap) > tiny) {
        list[nl++] = up ? k : -1 - k;
        S += up ? R.x[j] : 1 - R.x[j];
        continue;
      }
      const double v = ap >= 0 ? R.x[j] : 1 - R.x[j];
      if (v > B) B = v, have_best = true;
    } else {
      const double r = R.ub[j] - R.lb[j];
      const double v = r > 0 && r < kRangeInf ? R.dist(k) / r : 0.0;
      if (v > B) B = v, have_best = true;
    }
  }
  if (nl == 0 || !have_best || !(B - 1 + S > R.viol)) return -1;
  return file_forcing_cuts(R, list, nl, S);
}
