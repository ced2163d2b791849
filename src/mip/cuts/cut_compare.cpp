// Sort orders the cut separators hand to qsort, and the two objective-step
// helpers that find the reachable objective values next to a target when the
// objective takes only non-negative integer combinations of two steps.
// qsort is not stable: equal keys compare 0 and keep no particular order.
#include <cmath>
#include <cstdlib>

#include "mip/cuts/cuts.h"

namespace {

template <class T>
int cmp_asc(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

constexpr double kMaxMultiples = 10000;  // longer enumerations return the target
constexpr double kMaxRatio = 1e8;        // a step ratio above it ends the enumeration

bool bad_args(double a, double b, double target) {
  return !(target >= 0) || !(a >= 0) || !(b >= 0);
}

}  // namespace

int compare_int21(const void *a, const void *b) {
  return cmp_asc(static_cast<const int *>(a)[0], static_cast<const int *>(b)[0]);
}

int compare_int_2(const void *a, const void *b) {
  return cmp_asc(*static_cast<const int *>(a), *static_cast<const int *>(b));
}

// compare_sortar (ascending by the double of an {int, double} record) is the
// search driver's own (bnb_keys.cpp); its element has the same layout.

int compare_float_sortar(const void *a, const void *b) {
  return cmp_asc(static_cast<const float_sortar *>(a)->key,
                 static_cast<const float_sortar *>(b)->key);
}

int compare_float_sortar2(const void *a, const void *b) {
  const auto *p = static_cast<const float_sortar2 *>(a), *q = static_cast<const float_sortar2 *>(b);
  if (int c = cmp_asc(p->key1, q->key1)) return c;
  return cmp_asc(p->key2, q->key2);
}

int compare_sortar_index(const void *a, const void *b) {
  const auto *p = static_cast<const sortar *>(a), *q = static_cast<const sortar *>(b);
  const bool pn = p->index < 0, qn = q->index < 0;
  if (pn != qn) return pn ? -1 : 1;
  return cmp_asc(p->key, q->key);
}

int compare_sortar2(const void *a, const void *b) {
  const auto *p = static_cast<const sortar2 *>(a), *q = static_cast<const sortar2 *>(b);
  if (int c = cmp_asc(p->key1, q->key1)) return c;
  return cmp_asc(q->key2, p->key2);
}

int compare_int_lit(const void *a, const void *b) {
  int p = *static_cast<const int *>(a), q = *static_cast<const int *>(b);
  if (p < 0) p = ~p;
  if (q < 0) q = ~q;
  return cmp_asc(p, q);
}

int compare_sortar_basrow_score(const void *a, const void *b) {
  const auto *p = static_cast<const basrow_score *>(a), *q = static_cast<const basrow_score *>(b);
  if (p->frac > 0.2f && q->frac < 0.2f) return -1;
  if (p->frac < 0.2f && q->frac > 0.2f) return 1;
  if (int c = cmp_asc(q->score, p->score)) return c;
  if (int c = cmp_asc(q->frac, p->frac)) return c;
  return cmp_asc(std::fabs(q->weight), std::fabs(p->weight));
}

int compare_row_frac(const void *a, const void *b) {
  const double p = *static_cast<const double *>(a), q = *static_cast<const double *>(b);
  return cmp_asc(q - std::floor(q), p - std::floor(p));
}

int compare_gubcov(const void *a, const void *b) {
  return cmp_asc(static_cast<const gubcov_cand *>(a)->f2, static_cast<const gubcov_cand *>(b)->f2);
}

int compare_gubcov_jneg(const void *a, const void *b) {
  return cmp_asc(static_cast<const gubcov_cand *>(a)->f0, static_cast<const gubcov_cand *>(b)->f0);
}

double zqttngp(double step_a, double step_b, double target) {
  if (bad_args(step_a, step_b, target)) return target;
  const double big = std::fmax(step_a, step_b), small = std::fmin(step_a, step_b);
  if (big == 0) return target;
  const double q = target / big;
  if (!(q <= kMaxMultiples)) return target;
  const int n = static_cast<int>(q);
  double best = n * big;
  if (!(small > 0)) return best;
  for (int i = 0; i <= n; ++i) {
    const double r = (target - i * big) / small;
    if (r > kMaxRatio) return target;
    best = std::fmax(best, i * big + std::fmax(std::trunc(r), 0.0) * small);
  }
  return best;
}

double zqttngp_ge(double step_a, double step_b, double target) {
  if (bad_args(step_a, step_b, target)) return target;
  const double big = std::fmax(step_a, step_b), small = std::fmin(step_a, step_b);
  if (big == 0) return target;
  if (!(target / big <= kMaxMultiples)) return target;
  const double t = target - (std::fabs(target) + 1) * 1e-10;
  int n = static_cast<int>(target / big);
  double best = n * big;
  if (t > best) best = ++n * big;
  if (!(small > 0)) return best;
  for (int i = 0; i <= n; ++i) {
    const double r = (target - i * big) / small;
    if (r > kMaxRatio) return target;
    const double k = std::fmax(std::trunc(r), 0.0);
    double c = k * small + i * big;
    if (t > c) c = (k + 1) * small + i * big;
    best = std::fmin(best, c);
  }
  return best;
}
