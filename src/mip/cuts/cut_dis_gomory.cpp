// Disjunctive (mixed-integer) Gomory cuts of equality rows.
//
// gen_dis_gomory_cut_eq takes an equality in the slicing normal form (every
// term a variable from 0 to its range), complements terms so that the
// right-hand side becomes as fractional as possible, divides the row by the
// common divisor of its integer coefficients, and writes the mixed-integer
// Gomory cut sum c_j y_j >= 1: an integer-like term with fractional part K
// gets K / f0 below the right-hand side's fraction f0 and (1 - K) / (1 - f0)
// above it, a continuous term a / f0 when positive and -a / (1 - f0) when
// negative. A pure integer cut whose smallest coefficient is small is
// scaled and rounded. The Gomory function F (K / f0 up to f0, then
// (1 - K) / (1 - f0), of the fractional part K) is subadditive with
// F(b) = 1, so the sum of F over the terms' contributions is at least 1 at
// every point of the row, and each coefficient above bounds F of its term
// over the term's values.
// A column that is either 0 or at least a bound value v (an integer column
// with a recorded least positive value, or a column with an implied
// variable upper bound) has its cut coefficient capped at (1 + delta) / v:
// off 0 it meets the cut alone. Without an integer term the formula holds
// at every point of the row's relaxation too, so such a row gives a cut only
// when a coefficient was capped.
// A row with exactly one term strictly inside its bounds whose column has
// such a bound value gets a disjunctive cut instead: with the column at 0 the
// positive part P of the other terms covers the right-hand side O, with the
// column at v or above the negative part N covers v a - O, so
// P / O + N / (v a - O) >= 1. Complement marks (an index
// stored as ~column, its coefficient negated) are undone on every path.
#include <cassert>
#include <cmath>
#include <cstdlib>

#include "foundation/sort_kernels.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_gomory.h"

namespace {

constexpr double kBig = 1e8;
constexpr int kMaxCand = 100;  // candidate flips recorded in step 8

struct dis_row {
  const search_view *sv;
  const cutgenar *cg;
  int n;
  int *ind;
  double *a;
  const double *u;
  const double *x;
  const double *slack;
  const double *lb;
  int ncols;
  double eps, delta;  // coefficient and feasibility tolerances
  double b;
};

// Takes every complement mark back (coefficients negated back).
struct dis_guard {
  dis_row &r;
  ~dis_guard() {
    for (int j = 0; j < r.n; ++j)
      if (r.ind[j] < 0) r.ind[j] = ~r.ind[j], r.a[j] = -r.a[j];
    for (int j = 0; j < r.n; ++j) assert(r.ind[j] >= 0);
  }
};

int col(const dis_row &r, int j) { return r.ind[j] < 0 ? ~r.ind[j] : r.ind[j]; }

bool is_integer(const dis_row &r, int j) {
  const int k = col(r, j);
  return k < r.sv->ip->map_cap && r.sv->ip->intmap[k] >= 0;
}

bool intlike(const dis_row &r, int j) {
  const int k = col(r, j);
  return is_integer(r, j) || (k < r.ncols && r.sv->lp->colflags && (r.sv->lp->colflags[k] & 8));
}

double shifted(const dis_row &r, int j) {
  const int k = col(r, j);
  if (k < r.ncols) return r.x[k] - r.lb[k];
  return r.slack ? std::fabs(r.slack[k - r.ncols]) : 0.0;
}

double value(const dis_row &r, int j) {
  const double y = shifted(r, j);
  return r.ind[j] < 0 ? r.u[j] - y : y;
}

// Fractional part with tolerance (half or full eps).
double frac(double v, double eps, bool full = false) {
  double k = std::trunc(std::fabs(v) + eps);
  if (v < 0) k = -k;
  if (v + (full ? eps : eps / 2) < k) k -= 1;
  return cut_fmax(v - k, 0.0);
}

double phi(double v, double eps, bool full = false) {
  const double f = frac(v, eps, full);
  return cut_fmin(f, 1 - f);
}

// A complemented integer-like term stays integer only over an integer range.
bool complementable(const dis_row &r, int j) {
  if (!intlike(r, j)) return true;
  return r.u[j] < kBig && std::fabs(r.u[j] - std::nearbyint(r.u[j])) <= 1e-9;
}

void complement(dis_row &r, int j, double scale) {
  r.b -= r.u[j] * r.a[j] / scale;
  r.a[j] = -r.a[j];
  r.ind[j] = ~r.ind[j];
}

// A plain structural term: not complemented, its column at work lower bound
// 0 and the link tables at hand.
bool plain_at_zero(const dis_row &r, int j) {
  return r.cg && r.ind[j] >= 0 && r.ind[j] < r.ncols && r.lb[r.ind[j]] == 0.0;
}

// The least positive value of an integer column as the search records it,
// 0 below 2 or when none is recorded.
double least_positive(const dis_row &r, int j) {
  const int *least_pos = r.sv->int_least_pos ? *r.sv->int_least_pos : nullptr;
  if (!least_pos || !is_integer(r, j)) return 0.0;
  const int R = least_pos[r.sv->ip->intmap[col(r, j)]];
  return R >= 2 ? R : 0.0;
}

// The bound value of the implied variable upper bound of term j's column
// (the column is 0 or at least it), 0 without one.
double link_value(const dis_row &r, int j) {
  const cutgenar *cg = r.cg;
  const int k = col(r, j);
  if (!cg || !cg->ivlb_link || !cg->ivub_link || !cg->ivlb_coef) return 0.0;
  const int l = cg->ivlb_link[k];
  if (l < 1 || cg->ivub_link[k] != l || (cg->col_flags && (cg->col_flags[k] & 2))) return 0.0;
  return cg->ivlb_coef[k] > 0 ? cg->ivlb_coef[k] : 0.0;
}

// The value u of term j's column below which it is never positive (the
// column is 0 or at least u), 0 without one: for an integer column the least
// positive value the search records when it is 2 or more, else the bound
// value of its implied variable upper bound.
double bound_value(const dis_row &r, int j) {
  const int k = col(r, j);
  if (!r.cg || k >= r.ncols || r.lb[k] != 0.0) return 0.0;
  const double R = least_positive(r, j);
  return R > 0 ? R : link_value(r, j);
}

bool interior(const dis_row &r, int j) {
  const double y = value(r, j), t = (std::fabs(y) + 1) * r.delta;
  return y > t && y < r.u[j] - t;
}

double small_coef(const dis_row &r, int j, double lim) {
  return cut_fmin((1 + r.u[j]) * r.eps, lim);
}

// Sorts the flip candidates into compare_sortar_index's order (their
// indices are terms, never negative: ascending key); the lists are short.
void sort_flips(sortar *cand, int nc) {
  bool nan = false;
  for (int t = 0; t < nc; ++t) nan |= std::isnan(cand[t].key) || cand[t].index < 0;
  sort_short_stable(cand, nc, nan, compare_sortar_index,
                    [](const sortar &a, const sortar &b) { return a.key < b.key; });
}

// Step 8: makes an almost integral right-hand side fractional by flips.
void flip_candidates(dis_row &r, double E) {
  sortar cand[kMaxCand];
  int nc = 0;
  const double cur = phi(r.b, r.eps);
  for (int j = 0; j < r.n && nc < kMaxCand; ++j) {
    const double aE = r.a[j] / E, u = r.u[j];
    if (r.ind[j] < 0 || !(aE > small_coef(r, j, 1e-5)) || !(u > 0 && u < kBig)) continue;
    const double p = phi(r.b - u * aE, r.eps);
    if (p > 1.01 * cur && complementable(r, j)) cand[nc++] = sortar{j, -p};
  }
  if (nc >= 2) sort_flips(cand, nc);
  // The right-hand side's phi changes only with a flip.
  double pb = cur;
  for (int t = 0; t < nc; ++t) {
    const int j = cand[t].index;
    if (!(std::fabs(r.a[j] / E) > small_coef(r, j, 1e-6)) || !(r.u[j] > 0)) continue;
    if (phi(r.b - r.u[j] * r.a[j] / E, r.eps) > 1.01 * pb)
      complement(r, j, E), pb = phi(r.b, r.eps);
    if (pb > 0.1) break;
  }
}

// Disjunctive cut on the one interior term jc with bound value v; false
// (with H back to 1) when the right-hand side leaves no room. Terms at or
// above half their range are complemented first where that keeps integer
// terms integral.
bool interior_disjunction(dis_row &r, int jc, double v, bool any_integer, double *c,
                          double *crhs) {
  const double xv = value(r, jc);
  if (!(xv > 1e-4 && xv < v - (1 + v) * 1e-4)) return false;
  const double H = any_integer ? -1.0 : 1.0;
  for (int j = 0; j < r.n; ++j) {
    if (j == jc || !(std::fabs(r.a[j]) > small_coef(r, j, 1e-6)) || !(r.u[j] > 0)) continue;
    if (value(r, j) >= r.u[j] / 2 && r.u[j] < kBig && complementable(r, j)) complement(r, j, 1.0);
  }
  // With the column at v or more, H a v is what the other terms must balance;
  // a coefficient below 1 leaves less than v - O (the sound bound).
  const double O = H * r.b, Ha = H * r.a[jc];
  const double uprime = (Ha > 0 ? cut_fmin(v, Ha * v) : v) - O;
  if (!(O > 1e-4 && uprime > 1e-4)) return false;
  const double g = zqgcdf(O, uprime, 1e-7);
  const double dpos = g > 1 ? O / g : O, dneg = g > 1 ? uprime / g : uprime;
  for (int j = 0; j < r.n; ++j) {
    c[j] = 0;
    if (j == jc || !(std::fabs(r.a[j]) > small_coef(r, j, 1e-6)) || !(r.u[j] > 0)) continue;
    const double L = H * r.a[j];
    c[j] = L > 0 ? L / dpos : -L / dneg;
    // A column that is 0 or at least its value w meets the cut alone off 0
    // once its coefficient reaches (range + delta) / w with a range of 1 or
    // more; a narrower one takes (1 + delta) / w. A column whose range is
    // below w is 0 throughout. An integer column off 0 is at least 1, so
    // its range serves as its coefficient's ceiling.
    const double w = plain_at_zero(r, j) ? bound_value(r, j) : 0.0, range = r.u[j];
    if (w > 0 && c[j] * w > range) {
      if (range >= 1 - r.delta || w > range)
        c[j] = (range + r.delta) / w;
      else
        c[j] = cut_fmin(c[j], (1 + r.delta) / w);
    }
    if (is_integer(r, j)) c[j] = cut_fmin(range, c[j]);
  }
  *crhs = 1;
  return true;
}

// Maps the cut back to the caller's terms (complemented terms undone).
void finish(const dis_row &r, double *c, double rhs, double *crhs, int *cut_sense) {
  for (int j = 0; j < r.n; ++j) {
    if (r.ind[j] >= 0) continue;
    rhs -= r.u[j] * c[j];
    c[j] = -c[j];
  }
  *crhs = rhs;
  *cut_sense = -1;
}

// Step 10: the integer rounding of a pure integer cut (rhs 1 on entry, every
// coefficient positive): coefficients near 1 become 1; tiny ones are relaxed
// to their bounds when that leaves the others enough room (the others are
// divided by what is left); a small least coefficient j gives the scale
// m = ceil(1/j) at which the cut is rounded up.
void integer_rounding(const dis_row &r, double *c, double *rhs) {
  double pmax = 0, s = 0;
  bool marked = false;
  for (int j = 0; j < r.n; ++j) {
    if (c[j] == 0.0) continue;
    if (c[j] >= 0.9999) {
      c[j] = 1;
      continue;
    }
    marked = true;
    pmax = cut_fmax(pmax, c[j]);
    if (c[j] <= 1e-5) s += c[j] * r.u[j];
  }
  if (!marked) return;
  if (1 - cut_fmax(1e-6, r.delta) > pmax + s && s > 0) {
    for (int j = 0; j < r.n; ++j) {
      if (c[j] == 0.0 || c[j] == 1.0) continue;
      if (c[j] <= 1e-5) c[j] = 0;
      else c[j] = c[j] / (1 - s) >= 1 - r.delta ? 1.0 : c[j] / (1 - s);
    }
  }
  double jmin = 1e30;
  for (int j = 0; j < r.n; ++j)
    if (c[j] != 0.0 && c[j] < 1.0) jmin = cut_fmin(jmin, c[j]);
  if (!(jmin >= cut_fmax(r.delta, 1e-5) && jmin <= 0.01)) return;
  const double m = cut_fmax(1.0, std::trunc(1 / jmin + 0.999));
  *rhs = m;
  for (int j = 0; j < r.n; ++j) {
    const double k = c[j];
    if (k == 0.0) continue;
    if (k == 1.0) c[j] = m;
    else if (k + jmin >= 1 - r.delta) c[j] = m - 1;
    else {
      double q = std::trunc(r.eps + k * m);
      if (k * m - r.delta > q) q += 1;
      c[j] = q;
    }
  }
}

}  // namespace

void gen_dis_gomory_cut_eq(const search_view &sv, int n, int *ind, double *a, double *c,
                           const double *x, const double *slack, double b, const double *lb,
                           const double *u, double *crhs, int *cut_sense, int ncols,
                           const cutgenar *cg) {
  *cut_sense = 0;
  if (n < 1 || std::fabs(b) > kBig) return;
  dis_row r{&sv, cg, n, ind, a, u, x, slack, lb, ncols, sv.zero_tol, sv.feas_tol, b};
  dis_guard guard{r};
  double E = 0;
  bool any_integer = false;
  int ninterior = 0, jin = -1;
  double pb = phi(r.b, r.eps);  // the right-hand side's, which changes only with a complement
  for (int j = 0; j < n; ++j) {
    c[j] = 0;
    if (!(std::fabs(a[j]) > r.eps) || !(u[j] > 0)) continue;
    if (interior(r, j)) ++ninterior, jin = j;
    if (is_integer(r, j)) {
      any_integer = true;
      E = E == 0 ? std::fabs(a[j]) : (E >= 0.01 ? zqgcdf(E, std::fabs(a[j]), 1e-7) : E);
    }
    const double y = shifted(r, j);
    const double bv = bound_value(r, j);
    if (u[j] <= 2 * y && complementable(r, j) && (bv == 0.0 || y >= bv) &&
        phi(r.b - a[j] * u[j], r.eps) >= 1.01 * pb)
      complement(r, j, 1.0), pb = phi(r.b, r.eps);
  }
  // A disjunction that was tried and gave up (it may have complemented
  // terms) leaves the right-hand side's fraction taken with the full eps.
  bool tried = false;
  if (ninterior == 1 && ind[jin] >= 0) {
    const double v = bound_value(r, jin), f = frac(r.b, r.eps);
    const bool unit = std::fabs(a[jin]) == 1.0;
    if (v > 0 && ((!unit && !any_integer) ||
                  (unit && (!any_integer || 10 * f <= 1e-4 || 10 * (1 - f) < 1e-4)))) {
      if (interior_disjunction(r, jin, v, any_integer, c, crhs)) {
        finish(r, c, 1.0, crhs, cut_sense);
        return;
      }
      tried = true;
    }
  }
  double f0 = frac(r.b, r.eps, tried);
  if (E >= 0.01 && E != 1 && E > 1) {
    r.b /= E;
    f0 = frac(r.b, r.eps);
  } else {
    E = 1;
  }
  if (f0 > 1e-4 && 1 - f0 < 1e-4) {
    double pbf = phi(r.b, r.eps, true);
    for (int j = 0; j < n; ++j) {
      const double aE = a[j] / E;
      if (r.ind[j] < 0 || !(std::fabs(aE) > small_coef(r, j, 1e-6)) || !(u[j] > 0 && u[j] < kBig))
        continue;
      if (u[j] <= 2 * shifted(r, j) && complementable(r, j) &&
          phi(r.b - u[j] * aE, r.eps, true) >= pbf)
        complement(r, j, E), pbf = phi(r.b, r.eps, true);
    }
    f0 = frac(r.b, r.eps);
  }
  for (int j = 0; j < n; ++j)
    if (intlike(r, j) && std::fabs(a[j] / E) > kBig) return;
  double v = f0 < 1e-4 ? 0.0 : 1 - f0;
  if (v < 1e-4) {
    flip_candidates(r, E);
    f0 = frac(r.b, r.eps);
    if (f0 < 1e-4 || f0 > 1 - 1e-4) return;
    v = 1 - f0;
  }
  // The Gomory function of the right-hand side's fraction f0.
  const auto gomory = [&](double d) {
    const double g = frac(d, r.eps);
    return f0 > g ? g / f0 : (1 - g) / v;
  };
  bool all_intlike = true;
  for (int j = 0; j < n; ++j) {
    const double J = a[j] / E;
    if (!(std::fabs(J) >= r.eps) || !(u[j] > 0)) continue;
    // A column that is 0 or at least w, up to U, needs c t >= F(J t) only
    // for t in [w, U]. With s the plain coefficient (F(J) of an integer
    // term, the slope of a continuous one) F(J t) is at most
    // F(J w) + (t - w) s there, and c = s - (w s - F(J w)) / U meets that
    // bound at w and at U, hence between. An integer term whose fraction K
    // is at or above f0 drops by (F(J) - F(J w)) / U only.
    const bool plain = plain_at_zero(r, j);
    const int k = col(r, j);
    const double U = plain && r.cg->col_ub ? r.cg->col_ub[k] : u[j];
    if (intlike(r, j)) {
      const double K = std::fabs(J) > kBig ? 0.0 : frac(J, r.eps);
      const bool up = K >= f0;
      double L = 0;
      if (plain) {
        double M = (1 - K) / v, w = least_positive(r, j), N = 0;
        bool step = false;
        if (w > 1) {
          step = true;
        } else if (U < kBig && (w = link_value(r, j)) > 1 && std::fabs(J) * w < kBig) {
          // An integral column at least w is at least w rounded up: at a
          // fractional w the Gomory function is not the one of its values.
          w = std::ceil(w - 1e-6);
          step = true;
        }
        if (step) {
          N = gomory(w * J);
          if (!up) M = w * K / f0;
          if (N < M) L = (N - M) / U * (up ? v : f0);
        }
      }
      if (std::fabs(K - f0) < r.eps)
        c[j] = cut_fmax(f0 + L, 0) / f0;
      else
        c[j] = up ? cut_fmax(1 - K + L, 0) / v : cut_fmax(K + L, 0) / f0;
    } else {
      const double w = plain && U < kBig ? link_value(r, j) : 0.0;
      if (J <= 0) {
        double cj = -J;
        if (w > 0 && w * J < -1) {
          const double O = frac(w * J, r.eps);
          const double T = f0 >= O ? (w * J + O * v / f0) / U : (1 - w * J - O) / U;
          cj = cut_fmax(cut_fmin(T, 0) - J, 0);
        }
        c[j] = cj / v;
      } else {
        double cj = J;
        if (w > 0 && w * J > 1) {
          const double N = w * J > kBig ? 0.0 : frac(w * J, r.eps);
          const double T = f0 >= N ? (N - w * J) / U : ((1 - N) * f0 / v - w * J) / U;
          cj = cut_fmax(J + cut_fmin(T, 0), 0);
        }
        c[j] = cj / f0;
      }
      if (c[j] != 0.0) all_intlike = false;
    }
  }
  // A column that is either 0 or at least its bound value v meets the cut
  // alone once it is off 0 when its coefficient times v exceeds the
  // right-hand side (every coefficient is non-negative here), so such a
  // coefficient is lowered to (1 + delta) / v.
  bool capped = false;
  for (int j = 0; j < n; ++j) {
    if (r.ind[j] < 0 || !(std::fabs(c[j]) > r.eps)) continue;
    const double bv = bound_value(r, j);
    if (bv > 0 && c[j] * bv > 1) c[j] = cut_fmin(c[j], (1 + r.delta) / bv), capped = true;
  }
  if (!any_integer && !capped) return;
  double rhs = 1;
  if (all_intlike) integer_rounding(r, c, &rhs);
  finish(r, c, rhs, crhs, cut_sense);
}
