// How far a point lies outside the model's cones. The search offers points
// from node relaxations, strong-branching trials and heuristics that repair
// rows and bounds only, so a point meeting every row can still leave a cone;
// the incumbent update measures it here. Each cone's shortfall is taken in
// the units of its members and divided by max(1, largest member involved):
//  'Q'  x0 >= ||x1..||                 'R'  2 x0 x1 >= ||x2..||^2, x0, x1 >= 0
//  'E'  x0 >= x1 exp(x2 / x1), x1 >= 0  'P'  x0^a x1^(1-a) >= |x2|, x0, x1 >= 0
#include <algorithm>
#include <cmath>

#include "mip/bnb/bnb_internal.h"
#include "model/model.h"

namespace {

struct ConeShortfall {
  double gap;    // how far the cone inequality misses, in member units
  double scale;  // size of the members involved
};

double norm_of(const double *x, const int *cols, int from, int to) {
  double s = 0;
  for (int q = from; q < to; ++q) s += x[cols[q]] * x[cols[q]];
  return std::sqrt(s);
}

// Shortfall of the heads below zero, for the cones whose heads are signed.
double negative_part(double v) { return v < 0 ? -v : 0.0; }

ConeShortfall quadratic(const double *x, const int *c, int nk) {
  const double head = x[c[0]], norm = norm_of(x, c, 1, nk);
  return {norm - head, std::max(std::fabs(head), norm)};
}

ConeShortfall rotated(const double *x, const int *c, int nk) {
  if (nk < 2) return {0, 0};
  const double a = x[c[0]], b = x[c[1]], norm = norm_of(x, c, 2, nk);
  const double heads = std::sqrt(2 * std::max(a, 0.0) * std::max(b, 0.0));
  const double gap = std::max({norm - heads, negative_part(a), negative_part(b)});
  return {gap, std::max({std::fabs(a), std::fabs(b), norm})};
}

ConeShortfall exponential(const double *x, const int *c, int nk) {
  if (nk < 3) return {0, 0};
  const double a = x[c[0]], b = x[c[1]], e = x[c[2]];
  const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(e)});
  if (b <= 0)
    return {std::max({negative_part(a), negative_part(b), b == 0 ? std::max(e, 0.0) : 0.0}), scale};
  const double need = b * std::exp(std::min(e / b, 700.0));
  return {need - a, std::max(scale, need)};
}

ConeShortfall power(const double *x, const int *c, int nk, double alpha) {
  if (nk < 3) return {0, 0};
  const double a = x[c[0]], b = x[c[1]], e = std::fabs(x[c[2]]);
  const double mean = std::pow(std::max(a, 0.0), alpha) * std::pow(std::max(b, 0.0), 1 - alpha);
  const double gap = std::max({e - mean, negative_part(a), negative_part(b)});
  return {gap, std::max({std::fabs(a), std::fabs(b), e})};
}

ConeShortfall shortfall(const ZQmodel *m, int k, const double *x) {
  const int b = m->cone_beg[k];
  const int nk = m->cone_cnt ? m->cone_cnt[k] : m->cone_beg[k + 1] - b;
  const int *c = m->cone_col + b;
  if (nk < 1) return {0, 0};
  switch (m->cone_type[k]) {
    case 'Q':
      return quadratic(x, c, nk);
    case 'R':
      return rotated(x, c, nk);
    case 'E':
      return exponential(x, c, nk);
    case 'P':
      return power(x, c, nk, m->cone_alpha ? m->cone_alpha[k] : 0.5);
    default:
      return {0, 0};
  }
}

}  // namespace

double bnb_cone_violation(const bnbdata *bnb, const double *x) {
  const ZQmodel *m = bnb->model;
  if (!m || m->ncones <= 0 || !m->cone_beg || !m->cone_col || !m->cone_type) return 0.0;
  double worst = 0.0;
  for (int k = 0; k < m->ncones; ++k) {
    const ConeShortfall s = shortfall(m, k, x);
    worst = std::max(worst, s.gap / std::max(1.0, s.scale));
  }
  return worst;
}
