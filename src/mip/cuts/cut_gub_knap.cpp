// Binary knapsacks of linked rows for the GUB cover cuts.
//
// gen_knapsack_cov2 turns a signed row sum a_j x_j <= b into a knapsack
// over binaries: a column with an upper link x <= u y (or x <= u (1 - y))
// and a coefficient a <= 0 is replaced by its binary (a x >= a u y), other
// columns go to the bound that relaxes the row (continuous ones always,
// integer ones when the point sits on that bound), binaries stay. The
// result is scaled up when its smallest coefficient lies in [0.001, 1).
// drop_small_terms then moves terms too small to matter (their ranges sum
// to at most five times the threshold) to their least contribution.
//
// Columns already entered are found through a per-call position map of
// typed storage, so no class code of the working data is touched.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/cuts/cut_clique.h"

namespace {

constexpr double kBig = 1e8;         // bounds beyond it make a column unusable
constexpr double kInf = 1e28;        // infinite bounds
constexpr double kOnBound = 1e-6;    // an integer within it of its bound is moved there
constexpr double kScaleMin = 0.001;  // smallest coefficient scaled up
constexpr double kSmallShare = 1e-8; // threshold of small terms per unit of room
constexpr double kSmallCap = 0.1;    // threshold cap
constexpr double kSmallSum = 5;      // small terms may sum to this many thresholds

bool is_binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

// Upper link of j usable for substitution, 0 none.
int usable_link(const cutgenar *cg, int j) {
  const int l = cg->ivub_link[j];
  if (l <= 0 || (cg->col_flags && (cg->col_flags[j] & 2))) return 0;
  return l;
}

// 2 when the row cannot become a knapsack to try.
int check_row(const search_view &sv, const cutgenar *cg, const std::vector<int> &cols,
              const std::vector<double> &a) {
  if (cols.empty()) return 2;
  int useful = 0, binaries = 0;
  for (size_t t = 0; t < cols.size(); ++t) {
    const int j = cols[t];
    if (is_binary(sv, cg, j)) { ++useful, ++binaries; continue; }
    if (cg->col_lb[j] == cg->col_ub[j]) continue;
    const bool link = usable_link(cg, j) != 0, cont = sv.ip->intmap[j] < 0;
    if (link && a[t] <= 0) ++useful;
    if (cont && a[t] < 0 && !link && (cg->col_ub[j] >= kBig || cg->col_lb[j] <= -kBig)) return 2;
    if (cont && link && a[t] <= 0 && cg->col_ub[j] >= kBig) return 2;
  }
  return useful == 0 || binaries == static_cast<int>(cols.size()) ? 2 : 0;
}

struct knap_builder {
  std::vector<int> cols;
  std::vector<double> a;
  std::vector<int> where;  // per column: position + 1 in cols, 0 not entered
  double b;
  void enter(int j, double v) {
    if (where[j]) { a[where[j] - 1] += v; return; }
    cols.push_back(j), a.push_back(v);
    where[j] = static_cast<int>(cols.size());
  }
};

// A column without a usable link (or with a > 0): to its bound, or entered.
void to_bound(const search_view &sv, const cutgenar *cg, const double *x, knap_builder &K, int j,
              double a) {
  if (a == 0) return;
  const double lb = cg->col_lb[j], ub = cg->col_ub[j];
  if (sv.ip->intmap[j] < 0) {
    K.b -= a > 0 ? a * lb : a * ub;
    return;
  }
  if (a > 0 && x[j] <= lb + kOnBound && lb > -kInf) K.b -= a * lb;
  else if (a < 0 && x[j] >= ub - kOnBound && ub < kInf) K.b -= a * ub;
  else K.enter(j, a);
}

void substitute(const search_view &sv, const cutgenar *cg, const double *x, knap_builder &K, int j,
                double a) {
  const int n = sv.lp->n;
  const int l = usable_link(cg, j);
  if (!l || a > 0) return to_bound(sv, cg, x, K, j, a);
  const double u = cg->col_ub[j];
  if (!(u < kInf) && sv.ip->intmap[j] >= 0) return K.enter(j, a);
  const bool plain = l - 1 < n;
  const int y = plain ? l - 1 : l - 1 - n;
  const bool fixed = cg->col_lb[y] == cg->col_ub[y];
  const double t = cg->col_lb[y];
  if (plain) {
    if (fixed) K.b -= a * u * t;
    else K.enter(y, a * u);
  } else {
    if (fixed) {
      K.b -= a * u * (1 - t);
    } else {
      K.b -= a * u * cg->col_ub[y];
      K.enter(y, -a * u);
    }
  }
}

}  // namespace

int gen_knapsack_cov2(cut_ctx *ctx, std::vector<int> *cols, std::vector<double> *a, double *b,
                      cutgenar *cg, const double *x) {
  const search_view &sv = ctx->view;
  if (check_row(sv, cg, *cols, *a) == 2) return 2;
  knap_builder K{{}, {}, std::vector<int>(sv.lp->n, 0), *b};
  for (size_t t = 0; t < cols->size(); ++t) {
    const int j = (*cols)[t];
    if (cg->col_lb[j] == cg->col_ub[j]) { K.b -= (*a)[t] * cg->col_lb[j]; continue; }
    if (is_binary(sv, cg, j)) K.enter(j, (*a)[t]);
    else substitute(sv, cg, x, K, j, (*a)[t]);
  }
  cols->clear(), a->clear();
  double d = HUGE_VAL;
  for (size_t t = 0; t < K.cols.size(); ++t) {
    if (std::fabs(K.a[t]) <= sv.zero_tol) continue;
    cols->push_back(K.cols[t]), a->push_back(K.a[t]);
    d = std::min(d, std::fabs(K.a[t]));
  }
  *b = K.b;
  if (cols->empty()) return 0;
  if (d >= kScaleMin && d < 1) {
    for (double &v : *a) v /= d;
    *b /= d;
  }
  return 0;
}

// Drops the members too small to matter at their least contribution.
void drop_small_terms(const cutgenar *cg, std::vector<int> *cols, std::vector<double> *a,
                      double *b) {
  double A = 0, amin = HUGE_VAL;
  for (size_t t = 0; t < cols->size(); ++t) {
    const int j = (*cols)[t];
    const double v = (*a)[t], lb = cg->col_lb[j], ub = cg->col_ub[j];
    if (lb == ub || v == 0) continue;
    if (lb < -kBig || ub > kBig) break;
    A += v > 0 ? v * lb : v * ub;
    amin = std::min(amin, std::fabs(v));
  }
  if (!(*b - A > 1)) return;
  const double t = std::min(kSmallShare * std::fabs(*b - A), kSmallCap);
  if (!(amin < t)) return;
  double S = 0;
  for (size_t k = 0; k < cols->size(); ++k) {
    const int j = (*cols)[k];
    const double range = std::fabs((*a)[k] * (cg->col_ub[j] - cg->col_lb[j]));
    if ((*a)[k] != 0 && range < t) S += range;
  }
  if (S == 0 || S > kSmallSum * t) return;
  size_t w = 0;
  for (size_t k = 0; k < cols->size(); ++k) {
    const int j = (*cols)[k];
    const double v = (*a)[k], lb = cg->col_lb[j], ub = cg->col_ub[j];
    if (v == 0) continue;
    if (lb != ub && std::fabs(v * (ub - lb)) < t) {
      *b -= v > 0 ? v * lb : v * ub;
      continue;
    }
    (*cols)[w] = j, (*a)[w++] = v;
  }
  cols->resize(w), a->resize(w);
}
