// Knapsack cover separation of one row (see cut_cover.h).
//
// The row is relaxed to a 0-1 knapsack: fixed columns and every non-item
// term move to the bound that keeps the relaxation valid, items with a
// negative coefficient are complemented, and items sitting at 0 or 1 at the
// point form a tail behind the fractional ones. A minimum-weight cover of
// the fractional items (weight = distance of the point from 1) is found
// greedily or, for at most ten items that the greedy fills do not settle,
// exactly by the small knapsack solver, and made minimal. A cover
// too heavy to be violated itself gives a weight inequality instead;
// otherwise swaps that keep a cover raise its violation, the cover is
// extended by every item at least as large as its
// largest member, the extended items that are larger still are lifted, and
// the inequality is written back over the original columns. A candidate whose violation exceeds the
// caller's tolerance goes to the best-candidate record.
#include "mip/cuts/cut_cover.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/bit_select.h"
#include "foundation/fast_round.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/small/knap.h"

namespace {

constexpr double kBigBound = 1e8;   // a needed bound at or beyond it gives the row up
constexpr double kLowLimit = -1e28; // lower bounds at or below it are missing
constexpr int kMaxNotAtZero = 50;   // items not at 0 that one separation handles
constexpr int kExactItems = 10;     // covers of at most this many items are solved exactly
constexpr int kExactWork = 4096;    // work entries of the exact solve (its partial-solution store)
constexpr double kExtended = 0.99;  // selection of an extended member

// The knapsack in complemented, shifted variables (all coefficients > 0).
struct knap {
  int K = 0;       // items
  int nfrac = 0;   // fractional items (positions 0..nfrac-1); the tail follows
  int nunit = 0;   // items with bounds exactly [0, 1]
  int *idx;        // [K] column, or ~column when complemented
  double *a;       // [K] coefficient
  double *w;       // [K] weight: distance of the item's value from 1
  double *sel;     // [K] fractional: 1 cover, kExtended, 0 out; tail: 0 at 1, 1 at 0, -1 extended
  double *orig;    // [K] the row's own absolute coefficient
  double *lb;      // [K] lower bound of the column
  int *mark;       // [K] 0, 1 marked (extended), -alpha lifted
  double b = 0;    // right-hand side after relaxation and complementation
  double c = 0;    // b less the items at 1
  double R = 0;    // cover threshold
  double eps = 0;  // margin of R over c
  int t = -1;      // fractional item of largest coefficient
  double amin = 0, amax = 0;
  bool all_integral = true;
};

struct tols {
  double tolv, tols, e, viol, addcut;
};

// Bound of a slack term and whether the slack is nonpositive; false when the
// slack cannot be read.
bool slack_bound(const cut_ctx *ctx, int j, double *bound, bool *nonpos) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const int i = j - n;
  if (i < m) {
    const bool eqlike = bnb->lp.rowflags[i] & ROWF_EQLIKE;
    *bound = (bnb->lp.rowtype[i] == LPD_ROW_EQ || eqlike) ? 0.0 : bnb->row_slack_ub[i];
    *nonpos = bnb->lp.rowtype[i] == LPD_ROW_GE && !eqlike;
    return true;
  }
  const int k = i - m;
  if (k >= cp_num_cuts(ctx->model)) return false;
  char type = 'L';
  if (ZQgetCutsConsType(ctx->model, 1, &k, &type) != 0) return false;
  *bound = cp_get_slack_bound(ctx->model, k);
  *nonpos = type == 'G';
  return true;
}

// Takes slack term j with coefficient a into the right-hand side b at the
// bound the relaxation needs (a slack whose bound is not needed leaves b as
// it is); false when the slack cannot be read or that bound is too large.
inline bool relax_slack_term(const cut_ctx *ctx, int j, double a, double *b) {
  double bound = 0;
  bool nonpos = false;
  if (!slack_bound(ctx, j, &bound, &nonpos)) return false;
  const bool needed = nonpos ? a > 0 : a < 0;
  if (!needed) return true;
  if (bound >= kBigBound) return false;
  *b += nonpos ? a * bound : -a * bound;
  return true;
}

// Relaxes the row onto its items; false when a term cannot be relaxed.
bool reduce_row(const cut_ctx *ctx, const cutgenar *cg, const double *x, int nterms, int s,
                const int *ind, const double *coef, double rhs, const tols &T, knap &k, int cap) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n;
  const int *intmap = bnb->ip.intmap;
  const double *col_lb = cg->col_lb, *col_ub = cg->col_ub;
  // The counts, the right-hand side and the item arrays in locals (the
  // item arrays are written in the loop), the counts stored into k at the
  // end.
  double b = s * rhs;
  int K = k.K, nunit = k.nunit, nfrac = k.nfrac;
  bool all_integral = k.all_integral;
  int *k_idx = k.idx;
  double *k_a = k.a, *k_orig = k.orig, *k_lb = k.lb, *k_w = k.w;
  const double e = T.e, e1 = 1 - T.e, tols = T.tols;
  for (int p = 0; p < nterms; ++p) {
    const double a = s * coef[p];
    const int j = ind[p];
    if (a == 0) continue;
    if (j >= n) {
      if (!relax_slack_term(ctx, j, a, &b)) return false;
      continue;
    }
    const double lo = col_lb[j], up = col_ub[j];
    if (lo == up) {
      b -= a * lo;
    } else if (intmap[j] >= 0 && up - lo == 1) {
      if (K >= cap) return false;
      const int q = K++;
      k_idx[q] = j, k_a[q] = a, k_orig[q] = std::fabs(a), k_lb[q] = lo;
      b -= a * lo;
      const double v = x[j] - lo;
      k_w[q] = v;        // the shifted value until classification
      nunit += lo == 0;  // the range is 1: up is 1 exactly then
      // Fractional and settled items mix without a pattern: counted
      // without a branch.
      nfrac += (v > e) & (v < e1);
      if (all_integral && distance_to_integer(std::fabs(a)) > tols) all_integral = false;
    } else if (a > 0) {
      if (lo <= kLowLimit) return false;
      b -= a * lo;
    } else {
      if (up >= kBigBound) return false;
      b -= a * up;
    }
  }
  k.b = b, k.K = K, k.nunit = nunit, k.nfrac = nfrac, k.all_integral = all_integral;
  return true;
}

// Whether the row has two items or more (reduce_row's items) and some item
// is fractional as classify reads it (its distance from 1 after
// complementation neither at 0 nor at 1). Without a fractional item the
// separation finds nothing: every item would go to the tail; a single item
// gives up the row after its relaxation.
bool has_fractional_item(const bnbdata *bnb, const cutgenar *cg, const double *x, int nterms, int s,
                         const int *ind, const double *coef, const tols &T) {
  const int n = bnb->lp.n;
  const int *intmap = bnb->ip.intmap;
  const double *col_lb = cg->col_lb, *col_ub = cg->col_ub;
  const double lo_w = T.tolv / 10, hi_w = 1 - T.tolv / 10;
  // The integrality test first: it turns away most terms of a mixed row.
  // A fixed column has a range of 0, so the range test alone turns it away.
  // The weight of an item is its distance from 1 clamped to [0, 1]; as
  // 0 < lo_w and hi_w < 1, it lies in [lo_w, hi_w] exactly when the
  // unclamped distance does (a NaN is in neither). The signs of the items
  // follow no pattern: the distance is picked without a branch.
  int items = 0;
  bool fractional = false;
  for (int p = 0; p < nterms; ++p) {
    const int j = ind[p];
    if (j >= n || intmap[j] < 0) continue;
    const double lo = col_lb[j], up = col_ub[j];
    if (up - lo != 1) continue;
    const double a = s * coef[p];
    if (a == 0) continue;
    const double v = x[j] - lo;
    const double u = bit_select::pick(a < 0, v, 1 - v);
    ++items;
    fractional |= (u >= lo_w) & (u <= hi_w);
    if (fractional & (items > 1)) return true;
  }
  return false;
}

// Whether the separation provably stops before its search: the relaxation
// refused, fewer than two items, no fractional item, more than
// kMaxNotAtZero items not at 0, or a threshold R at or below the tolerance
// or above the fractional coefficient sum. One walk reads what
// reduce_row, classify and threshold would give without writing the item
// arrays. The counts, the refusals and the relaxed right-hand side before
// complementation are taken exactly as they are there; the sums of the
// complemented, settled and fractional coefficients are taken in another
// order, so the verdicts on them hold only with a margin over the rounding
// of both orders, and a row whose items classify might strengthen is left
// to the full relaxation. False leaves the decision to it.
bool cover_out_of_reach(const cut_ctx *ctx, const cutgenar *cg, const double *x, int nterms, int s,
                        const int *ind, const double *coef, double rhs, const tols &T) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n;
  const int *intmap = bnb->ip.intmap;
  const double *col_lb = cg->col_lb, *col_ub = cg->col_ub;
  const double e = T.e, e1 = 1 - T.e, tols = T.tols;
  const double lo_w = T.tolv / 10, hi_w = 1 - T.tolv / 10;
  double b = s * rhs;  // reduce_row's sum, term by term in its order
  double negsum = 0, at1sum = 0, fsum = 0, asum = 0;
  double amin = 1e300, amax = 0, afmax = 0;
  int K = 0, nfrac_e = 0, nfrac = 0, nat1 = 0;
  bool all_integral = true;
  for (int p = 0; p < nterms; ++p) {
    const double a = s * coef[p];
    const int j = ind[p];
    if (a == 0) continue;
    if (j >= n) {
      if (!relax_slack_term(ctx, j, a, &b)) return true;
      continue;
    }
    const double lo = col_lb[j], up = col_ub[j];
    if (lo == up) {
      b -= a * lo;
    } else if (intmap[j] >= 0 && up - lo == 1) {
      ++K;
      b -= a * lo;
      const double v = x[j] - lo;
      nfrac_e += (v > e) & (v < e1);
      const double fa = std::fabs(a);
      if (all_integral && distance_to_integer(fa) > tols) all_integral = false;
      // classify's weight and verdicts.
      double w;
      if (a < 0) {
        negsum += fa;
        w = std::min(1.0, std::max(0.0, v));
      } else {
        w = std::min(1.0, std::max(0.0, 1 - v));
      }
      amin = std::min(amin, fa), amax = std::max(amax, fa);
      asum += fa;
      const bool at1 = w<lo_w, at0 = w> hi_w;
      if (at1) {
        at1sum += fa, ++nat1;
      } else if (!at0) {
        fsum += fa, ++nfrac;
        afmax = std::max(afmax, fa);
      }
    } else if (a > 0) {
      if (lo <= kLowLimit) return true;
      b -= a * lo;
    } else {
      if (up >= kBigBound) return true;
      b -= a * up;
    }
  }
  if (nfrac_e == 0 || K < 2 || nfrac == 0 || nfrac + nat1 > kMaxNotAtZero) return true;
  // Both orders of the sums lie within (2K + 2) units of rounding of
  // |b| + asum from the exact sums; the margin takes twice that.
  const double margin =
      (4.0 * K + 8) * std::numeric_limits<double>::epsilon() * (std::fabs(b) + asum);
  const double bc = b + negsum, c = bc - at1sum;
  if (!(c + margin <= T.tolv)) {
    // Items that fit only alone would raise the fractional sum: none does
    // while the largest fractional item and the smallest item stay within
    // threshold's bound top (which grows with the right-hand side).
    const double blo = bc - margin, top_lo = blo + T.tolv * (std::fabs(blo) + 1) - margin;
    if (!(afmax + amin <= top_lo)) return false;
    // R = c + eps grows with c, and eps is at least 1 for integral
    // coefficients, else at least its value at c = 0.
    const double cl = std::max(c - margin, T.tolv);
    const double eps_lo = all_integral ? 1.0 : 1000 * T.tolv * (amax + 1);
    if (!(fsum + margin < cl + eps_lo)) return false;
  }
  return true;
}

// Complements negative items, moves the items at 0 or 1 to the tail and
// finds t; returns the sum of the fractional coefficients.
double classify(knap &k, const tols &T) {
  // The record's fields and arrays in locals: the stores into the item
  // arrays would otherwise have them read again (and the sums written
  // back) at every item. The sums are taken in the same order.
  const int K = k.K;
  int *idx = k.idx;
  double *a = k.a, *w = k.w, *sel = k.sel, *orig = k.orig, *lb = k.lb;
  double amin = 1e300, amax = 0, b = k.b;
  for (int q = 0; q < K; ++q) {
    const double v = w[q];
    if (a[q] < 0) {
      b -= a[q], a[q] = -a[q], idx[q] = ~idx[q];
      w[q] = std::min(1.0, std::max(0.0, v));
    } else {
      w[q] = std::min(1.0, std::max(0.0, 1 - v));
    }
    amin = std::min(amin, a[q]), amax = std::max(amax, a[q]);
  }
  k.amin = amin, k.amax = amax, k.b = b;
  double c = b;
  int end = K, q = 0, t = -1;
  double fsum = 0;
  const double lo_w = T.tolv / 10, hi_w = 1 - T.tolv / 10;
  while (q < end) {
    const bool at1 = w[q]<lo_w, at0 = w[q]> hi_w;
    if (at1 || at0) {
      if (at1) c -= a[q];
      --end;
      std::swap(idx[q], idx[end]);
      std::swap(a[q], a[end]);
      std::swap(w[q], w[end]);
      std::swap(orig[q], orig[end]);
      std::swap(lb[q], lb[end]);
      sel[end] = at1 ? 0.0 : 1.0;
      continue;
    }
    if (t < 0 || a[q] > a[t]) t = q;
    fsum += a[q];
    ++q;
  }
  k.c = c, k.t = t, k.nfrac = end;
  return fsum;
}

// Strengthens items that fit only alone and sets the threshold R.
void threshold(knap &k, const tols &T, double *fsum) {
  const double b = k.b, amin = k.amin, top = b + T.tolv * (std::fabs(b) + 1);
  const int nfrac = k.nfrac;
  for (int q = 0; q < nfrac; ++q) {
    if (k.a[q] < b && k.a[q] + amin > top) {
      *fsum += b - k.a[q];
      k.a[q] = b;
    }
  }
  if (k.c > T.tolv) {
    k.eps = (k.all_integral && k.c < 1e6) ? 1.0
                                           : 1000 * T.tolv * (std::max(std::fabs(k.c), k.amax) + 1);
    k.R = k.c + k.eps;
  } else {
    k.R = k.c, k.eps = 0;
  }
}

int cmp_weight(const void *pa, const void *pb) {
  const auto *x = static_cast<const sortar2 *>(pa), *y = static_cast<const sortar2 *>(pb);
  if (x->key1 != y->key1) return x->key1 < y->key1 ? -1 : 1;
  if (x->key2 != y->key2) return x->key2 > y->key2 ? -1 : 1;  // larger coefficient first
  return x->index - y->index;
}

// cmp_weight's order as a comparison. The records of one sort have distinct
// indices, so without NaN keys the order is total and any sort gives the
// one sorted sequence; an array with a NaN key (where the comparison is
// not an order) keeps the library sort.
bool weight_before(const sortar2 &x, const sortar2 &y) {
  if (x.key1 != y.key1) return x.key1 < y.key1;
  if (x.key2 != y.key2) return x.key2 > y.key2;
  return x.index < y.index;
}

void sort_by_weight(sortar2 *order, int cnt) {
  for (int i = 0; i < cnt; ++i)
    if (std::isnan(order[i].key1) || std::isnan(order[i].key2)) {
      std::qsort(order, cnt, sizeof(sortar2), cmp_weight);
      return;
    }
  std::sort(order, order + cnt, weight_before);
}

// Greedy fill by weight per unit coefficient (items with a coefficient):
// the filled items plus the critical one in k.sel; *lp the linear bound,
// *wg the cover's weight. False when every item fits below R.
bool ratio_cover(knap &k, const tols &T, sortar2 *order, double *lp, double *wg) {
  int cnt = 0;
  for (int q = 0; q < k.nfrac; ++q) {
    k.sel[q] = 0;
    if (k.a[q] != 0) order[cnt++] = sortar2{q, static_cast<float>(k.w[q] / k.a[q]), k.a[q]};
  }
  sort_by_weight(order, cnt);  // key1: weight per unit
  const double need = k.R - T.tols;
  double sa = 0, sw = 0;
  for (int r = 0; r < cnt; ++r) {
    const int q = order[r].index;
    k.sel[q] = 1;
    if (sa + k.a[q] >= need) {
      *lp = sw + k.w[q] * (k.R - sa) / k.a[q];
      *wg = sw + k.w[q];
      return true;
    }
    sa += k.a[q], sw += k.w[q];
  }
  for (int q = 0; q < k.nfrac; ++q) k.sel[q] = 0;
  return false;
}

// Exact minimum-weight cover of at most kExactItems items by the small
// knapsack solver (weights minimised, coefficient sum at least R). The
// greedy cover in k.sel is kept when the solver finds no optimal
// selection and that cover weighs at most 1. Returns the solver's result
// (non-zero: interrupted); *found tells whether k.sel holds a cover.
int exact_cover(const cut_ctx *ctx, knap &k, const tols &T, double wg, bool *found) {
  const bnbdata *bnb = ctx->bnb;
  const int K = k.nfrac;
  double sel[kExactItems], save[kExactItems];
  double dwork[kExactWork];
  int iwork[kExactWork];
  for (int q = 0; q < K; ++q) save[q] = k.sel[q];
  double obj = 0;
  int status = 0;
  const int rc = bnb_simple_knap_solver(ctx->model, -1, K, k.a, k.w, nullptr, k.R - T.tols, -2.0,
                                        bnb->zero_tol, bnb->feas_tol, bnb->inttol, 0.0, sel,
                                        dwork, iwork, kExactWork, kExactWork, &obj, &status,
                                        bnb->start_time, 0);
  *found = false;
  if (rc != 0) return rc;
  if (status == KNAP_SOLVED) {
    for (int q = 0; q < K; ++q) k.sel[q] = sel[q] > 0.5 ? 1.0 : 0.0;
    *found = true;
  } else if (wg <= 1) {
    for (int q = 0; q < K; ++q) k.sel[q] = save[q];
    *found = true;
  }
  return 0;
}

// Minimum-weight selection of the fractional items whose coefficients reach
// R: greedy by weight, then for at most kExactItems items the greedy fill by
// weight per unit coefficient and, when neither settles it, the exact
// knapsack solve. Returns 0 with a cover in k.sel, 1 when there is none,
// or the knapsack solver's non-zero result.
int solve_sep_problem(const cut_ctx *ctx, knap &k, const tols &T, sortar2 *order) {
  const int K = k.nfrac;
  for (int q = 0; q < K; ++q) k.sel[q] = 0;
  if (K == 0) return 1;
  if (K == 1) {
    k.sel[0] = 1;
    return 0;
  }
  const double need = k.R - T.tols;
  for (int q = 0; q < K; ++q)
    order[q] = sortar2{q, static_cast<float>(k.w[q]), k.a[q]};
  sort_by_weight(order, K);
  double G = 0, W = 0;
  int taken = 0;
  for (int r = 0; r < K && G < need && W < 1 - T.addcut; ++r, ++taken) {
    const int q = order[r].index;
    k.sel[q] = 1, G += k.a[q], W += k.w[q];
  }
  const bool greedy_ok = G >= need;
  if (K > kExactItems) {
    if (greedy_ok && W < 1 - T.viol) return 0;
    for (int q = 0; q < K; ++q) k.sel[q] = 0;
    return 1;
  }
  if (greedy_ok && !(1 < taken && taken < K - 1) && W < 1 - T.viol) return 0;
  double lp = 0, wg = 0;
  if (!ratio_cover(k, T, order, &lp, &wg)) return 1;
  if (lp >= 1 - T.viol || wg <= 1 - 4 * T.viol) return 0;
  bool found = false;
  const int rc = exact_cover(ctx, k, T, wg, &found);
  if (rc != 0) return rc;
  return found ? 0 : 1;
}

// Drops the heaviest members while the rest still reach R; returns U.
double minimalise(knap &k, const tols &T) {
  double sum = 0, U = 0;
  for (int q = 0; q < k.nfrac; ++q)
    if (k.sel[q] == 1) sum += k.a[q], U += k.w[q];
  for (;;) {
    int drop = -1;
    for (int q = 0; q < k.nfrac; ++q)
      if (k.sel[q] == 1 && sum - k.a[q] >= k.R - T.tols && (drop < 0 || k.w[q] > k.w[drop]))
        drop = q;
    if (drop < 0) return U;
    k.sel[drop] = 0, sum -= k.a[drop], U -= k.w[drop];
  }
}

bool is_member(const knap &k, int q) {
  return q < k.nfrac ? (k.sel[q] == 1 || k.sel[q] == kExtended) : (k.sel[q] == 0 || k.sel[q] == -1);
}

// Largest coefficient J and coefficient sum w of the unmarked members.
void find_max_sum_aij(const knap &k, double *J, double *w, int *v) {
  *J = 0, *w = 0, *v = -1;
  for (int q = 0; q < k.K; ++q) {
    if (!is_member(k, q) || k.mark[q] != 0) continue;
    *w += k.a[q];
    if (*v < 0 || k.a[q] > *J) *J = k.a[q], *v = q;
  }
}

// Extension, removal of superfluous items at 1 and lifting; returns the
// violation estimate s and the right-hand-side adjustment d.
// Swaps that keep a cover and raise the violation: single fractional items
// and tail items at 0 replace the largest unmarked member (kept in the cut,
// marked), and, while the cut is not violated enough, pairs replace it. A
// replacing set must reach Rf with the unmarked members left, so every
// subset of the cut's size stays a cover. Returns the new violation estimate.
// The single and tail swaps run first; extend (the extension by the items
// at least as large as J, which raises s) runs between them and the pairs.
template <class Extend>
double swap_into_cover(knap &k, const tols &T, double Rf, double s, double *d, double *J, double *w,
                       int *v, sortar2 *order, int cap, Extend &&extend) {
  int nc = 0;
  for (int q = 0; q < k.nfrac && nc < cap; ++q)
    if (k.sel[q] == 0 && k.a[q] > 0 && k.a[q] < *J)
      order[nc++] = sortar2{q, static_cast<float>(k.w[q]), k.a[q]};
  if (nc > 1) sort_by_weight(order, nc);
  auto usable = [&](int q) { return k.sel[q] == 0 && k.a[q] > 0 && k.a[q] < *J; };
  auto replace_largest = [&]() {
    k.mark[*v] = 1, *d -= 1;
    find_max_sum_aij(k, J, w, v);
  };
  for (;;) {  // single swaps
    int pick = -1;
    for (int r = 0; r < nc; ++r) {
      const int q = order[r].index;
      if (!usable(q) || k.a[q] < Rf + *J - *w) continue;
      if (pick < 0) pick = q;
      else if (k.w[q] < k.w[pick] && static_cast<float>(k.w[q]) == static_cast<float>(k.w[pick]))
        pick = q;
      else break;
    }
    if (pick < 0 || *v < 0) break;
    k.sel[pick] = 1, s += 1 - k.w[pick];
    replace_largest();
  }
  for (int q = k.nfrac; q < k.K && *v >= 0; ++q) {  // tail items at 0
    if (k.sel[q] != 1 || !(k.a[q] > 0) || !(k.a[q] < *J) || k.a[q] < Rf + *J - *w) continue;
    k.sel[q] = 0;
    replace_largest();
  }
  extend(*J, s);
  if (nc < 2 || !(s < T.viol)) return s;
  bool first = true;
  for (int r = 0; r < nc && *v >= 0; ++r) {  // pairs
    const int i = order[r].index;
    if (!usable(i) || (!first && !(k.w[i] < 1))) continue;
    int partner = -1;
    for (int r2 = r + 1; r2 < nc; ++r2) {
      const int q = order[r2].index;
      if (k.w[i] + k.w[q] >= 1) break;
      if (usable(q) && k.w[i] + k.w[q] < 0.999 && k.a[i] + k.a[q] >= Rf - (*w - *J)) {
        partner = q;
        break;
      }
    }
    if (partner < 0) break;
    k.sel[i] = 1, k.sel[partner] = 1, s += 1 - k.w[i] - k.w[partner];
    replace_largest();
    first = false;
  }
  return s;
}

double improve_cover(const cut_ctx *ctx, knap &k, double U, const tols &T, double *d,
                     double *sorted, sortar2 *order, int order_cap) {
  const double *rc = ctx->bnb->relax.redcost;
  double Rf = k.R;
  for (int q = k.nfrac; q < k.K; ++q)
    if (k.sel[q] == 0) Rf += k.a[q];
  double J, w, s = 1 - U;
  int v, extended = 0;
  find_max_sum_aij(k, &J, &w, &v);
  *d = 0;
  // Fractional items outside the cover at least as large as J join it,
  // marked; each raises the estimate sx by its value.
  const auto extend = [&](double Jx, double &sx) {
    for (int q = 0; q < k.nfrac; ++q) {
      if (k.sel[q] != 0 || k.a[q] < Jx || k.a[q] == 0) continue;
      k.sel[q] = kExtended, k.mark[q] = 1, *d -= 1, ++extended;
      sx += 1 - k.w[q];
    }
  };
  if (order && v >= 0) s = swap_into_cover(k, T, Rf, s, d, &J, &w, &v, order, order_cap, extend);
  extend(J, s);
  for (int q = k.nfrac; q < k.K; ++q) {  // tail items at 0
    if (k.sel[q] != 1 || k.a[q] < J || k.a[q] == 0) continue;
    k.sel[q] = -1.0, k.mark[q] = 1, *d -= 1, ++extended;
  }
  // Items at 1 whose removal keeps the cover: smallest reduced cost first.
  for (;;) {
    int pick = -1;
    for (int q = k.nfrac; q < k.K; ++q) {
      if (k.sel[q] != 0 || k.mark[q] != 0 || w - k.a[q] < Rf) continue;
      const double r = rc ? std::fabs(rc[std::max(k.idx[q], ~k.idx[q])]) : 0.0;
      if (pick < 0) {
        pick = q;
        continue;
      }
      const double rp = rc ? std::fabs(rc[std::max(k.idx[pick], ~k.idx[pick])]) : 0.0;
      const double margin = T.tolv * (1 + rp);
      if (r < rp - margin || (r <= rp + margin && k.a[q] < k.a[pick])) pick = q;
    }
    if (pick < 0) break;
    k.sel[pick] = 1, w -= k.a[pick];  // the item leaves the cover
  }
  if (extended == 0 || s < T.viol || k.nunit != k.K) return s;
  int j = 0;
  for (int q = 0; q < k.K; ++q)
    if (is_member(k, q) && k.mark[q] == 0) sorted[j++] = k.a[q];
  std::sort(sorted, sorted + j);
  for (int q = 0; q < k.K; ++q) {
    if (!is_member(k, q) || k.mark[q] == 0 || k.a[q] <= J) continue;
    // The exact lifting value of one item is not valid for several lifted
    // items together; the largest h whose h largest members fit into a (the
    // rounded superadditive lifting function) is, for any number of them.
    int alpha = cover_lift_alpha(j, sorted, Rf, k.a[q]);
    double mu = 0;
    int h = 0;
    for (int p = j - 1; p >= 0 && mu + sorted[p] <= k.a[q] + T.tols; --p) mu += sorted[p], ++h;
    alpha = std::min(alpha, h);
    if (alpha > 1) k.mark[q] = -alpha;
  }
  return s;
}

// Writes the inequality over the original columns; returns the term count
// and the sum Sa of the row's own coefficients of the unmarked members.
int make_cut1(const knap &k, double d, int *ind_out, double *coef_out, double *rhs, double *Sa) {
  int nnz = 0, members = 0;
  double r = d, compl_count = 0;
  *Sa = 0;
  for (int q = 0; q < k.K; ++q) {
    if (!is_member(k, q)) continue;
    const double alpha = k.mark[q] < 0 ? -k.mark[q] : 1;
    if (k.mark[q] == 0) *Sa += k.orig[q];
    ++members;
    const bool comp = k.idx[q] < 0;
    const double cf = comp ? -alpha : alpha;
    if (comp) compl_count += alpha;
    ind_out[nnz] = comp ? ~k.idx[q] : k.idx[q];
    coef_out[nnz++] = cf;
    r += cf * k.lb[q];
  }
  *rhs = r + members - compl_count - 1;
  return nnz;
}

// Weight inequality: members of T keep their coefficients, every other item
// gets max(0, a - r) with r = b - a(T) > 0, right-hand side a(T). Selects T
// from the cover (members leave while the residual stays below the smallest
// coefficient taken out, outside items join when they raise the violation).
// Returns the term count (0: no inequality built) with the cut in ind/coef.
// inT: K ints of scratch (membership of T), left as found on return.
int weight_inequality(const knap &k, const tols &T, double tiny, sortar2 *order, int *inT,
                      int *ind_out, double *coef_out, double *rhs) {
  double S = 0, r = k.c;
  for (int q = 0; q < k.nfrac; ++q) {
    if (k.sel[q] == 1) inT[q] = 1, r -= k.a[q];
    else S += 1 - k.w[q];
  }
  for (int q = k.nfrac; q < k.K; ++q) inT[q] = k.sel[q] == 0;
  int nc = 0;
  if (S >= 1 - T.viol) return 0;
  for (int q = 0; q < k.nfrac; ++q)
    if (inT[q] && S + (1 - k.w[q]) < 1 - T.viol)
      order[nc++] = sortar2{q, static_cast<float>(1 - k.w[q]), k.a[q]};
  sort_by_weight(order, nc);
  double mm = 1e8;
  for (int p = 0; p < nc; ++p) {
    const int q = order[p].index;
    const double lp = 1 - k.w[q];
    mm = std::min(mm, k.a[q]);
    if (S + lp < 1 - T.viol && r + k.a[q] < mm - T.tolv * (std::fabs(mm) + 1))
      inT[q] = 0, S += lp, r += k.a[q];
  }
  const double tt = T.tolv * (std::fabs(mm) + 1);
  for (int q = 0; q < k.K; ++q) {
    if (inT[q] || k.a[q] >= r - tt) continue;
    const double qv = 1 - k.w[q];
    if ((2 * qv + 1 - S) * (r - k.a[q]) > r * (qv + 1 - S)) inT[q] = 1, S += qv, r -= k.a[q];
  }
  if (!(r > T.viol) || !((1 - S) * r > T.viol)) return 0;
  double rr = k.b - r;
  int nnz = 0;
  for (int q = 0; q < k.K; ++q) {
    double cf = inT[q] ? k.a[q] : std::max(0.0, k.a[q] - r);
    if (cf <= tiny) continue;
    const bool comp = k.idx[q] < 0;
    if (comp) rr -= cf, cf = -cf;
    const int j = comp ? ~k.idx[q] : k.idx[q];
    rr += cf * k.lb[q];
    ind_out[nnz] = j, coef_out[nnz++] = cf;
  }
  *rhs = rr;
  return nnz;
}

double activity(int nnz, const int *ind, const double *coef, const double *x) {
  double s = 0;
  for (int p = 0; p < nnz; ++p) s += coef[p] * x[ind[p]];
  return s;
}

// ---- (1,k)-configuration ------------------------------------------------------------------------
constexpr int kMaxConfigItems = 100;  // fractional items the configuration examines
constexpr double kOut = -5;           // selection of an item left out of the configuration

// Items in the configuration: every pair of them overflows the knapsack
// together with t. Leaves the candidates with selection 0, the others kOut,
// and returns the smallest pair sum P of the candidates (0 when fewer than
// three are left). rm: [nfrac] weight minus the value of t.
double config_candidates(knap &k, const tols &T, const double *rm, sortar2 *order) {
  const int F = k.nfrac, t = k.t;
  const double at = k.a[t];
  int in = 0;
  for (int q = 0; q < F; ++q) {
    const bool out = rm[q] >= -T.tolv || at + k.a[q] >= k.c + T.tols || k.a[q] >= at - T.tolv ||
                     q == t;
    k.sel[q] = out ? kOut : 0.0;
    in += !out;
  }
  if (in < 3) return 0;
  for (int q = 0; q < F; ++q)
    order[q] = sortar2{q, static_cast<float>(k.sel[q] == kOut ? 0.0 : k.a[q]), rm[q]};
  sort_by_weight(order, F);  // coefficient up, then larger rm first
  double P = 0;
  int pos = 0;
  for (; pos < F - 1; ++pos) {
    const int q = order[pos].index;
    if (k.sel[q] == kOut) continue;
    const int q2 = order[pos + 1].index;
    if (at + k.a[q] + k.a[q2] >= k.R) {
      P = k.a[q] + k.a[q2];
      break;
    }
    k.sel[q] = kOut;
  }
  return pos < F - 1 && F - pos >= 3 ? P : 0.0;
}

// Exact choice by the small knapsack solver of the candidates fitting into
// c with the least rm sum: an item out of the configuration weighs nothing
// and costs 1, so it is never taken. The chosen items get selection 1.
// Returns the solver's result (non-zero: interrupted); *found tells whether
// it reached its optimum, *best is then the optimal rm sum.
int config_select(const cut_ctx *ctx, knap &k, const double *rm, bool *found, double *best) {
  const bnbdata *bnb = ctx->bnb;
  const int F = k.nfrac;
  double a[kMaxConfigItems], cost[kMaxConfigItems], sel[kMaxConfigItems];
  double dwork[kExactWork];
  int iwork[kExactWork];
  for (int q = 0; q < F; ++q) {
    const bool out = k.sel[q] == kOut;
    a[q] = out ? 0.0 : k.a[q];
    cost[q] = out ? 1.0 : rm[q];
  }
  double obj = 0;
  int status = 0;
  const int rc = bnb_simple_knap_solver(
      ctx->model, 1, F, a, cost, nullptr, k.c, -2.0, bnb->zero_tol, bnb->feas_tol, bnb->inttol, 0.0,
      sel, dwork, iwork, kExactWork, kExactWork, &obj, &status, bnb->start_time, 0);
  *found = false;
  if (rc != 0 || status != KNAP_SOLVED) return rc;
  for (int q = 0; q < F; ++q)
    if (sel[q] > 0.5 && a[q] != 0) k.sel[q] = 1;
  *best = obj;
  *found = true;
  return 0;
}

// Classes for make_cut_kone: members 1, t and its companions 2, tail items
// at 1 get 3; returns J (companions counted, 1 when no two fit).
int config_classes(const knap &k, const tols & /*T*/, double P, int *cls) {
  const int t = k.t;
  double aw = k.a[t];
  int J = 0;
  for (int q = 0; q < k.K; ++q) {
    cls[q] = 0;
    if (q >= k.nfrac) {
      if (k.w[q] < 0.5) cls[q] = 3;  // at 1
      continue;
    }
    if (k.sel[q] == 1) cls[q] = 1;
  }
  cls[t] = 2, ++J;
  if (k.c >= P) {
    for (int q = 0; q < k.nfrac; ++q) {
      if (q == t || k.sel[q] != kOut) continue;
      const double a = k.a[q];
      if (aw + a >= k.R && a + P >= k.R) cls[q] = 2, ++J, aw = std::min(aw, a);
    }
  }
  if (J > 1 && ((k.a[t] + aw > k.b + k.eps && J == 2) || 2 * aw > k.b + k.eps)) J = 1;
  return J;
}

// (1,k)-configuration inequality of the knapsack; the candidate goes to
// best when violated. Uses sorted (rm), dwork2 (order, then the cut's
// indices) and k.orig (the cut's coefficients). Returns the knapsack
// solver's non-zero result, else 0.
int config_inequality(cut_ctx *ctx, cutgenar *cg, knap &k, const tols &T, const double *x,
                      double *sorted, double *dwork2, int dwork2_len, int *iwork, double *cut_coef,
                      best_cut *best, int keep) {
  const bnbdata *bnb = ctx->bnb;
  const int F = k.nfrac;
  if (F <= 3 || F >= kMaxConfigItems || k.nunit != k.K || k.t < 0) return 0;
  if (static_cast<size_t>(dwork2_len) * sizeof(double) < F * sizeof(sortar2)) return 0;
  const double xt = 1 - k.w[k.t];
  double *rm = sorted;
  for (int q = 0; q < F; ++q) rm[q] = k.w[q] - xt;
  auto *order = reinterpret_cast<sortar2 *>(dwork2);
  const double P = config_candidates(k, T, rm, order);
  if (!(P > 0)) return 0;
  double opt = 0;
  bool found = false;
  if (const int rc = config_select(ctx, k, rm, &found, &opt)) return rc;
  if (!found || !(-opt > xt + T.viol)) return 0;
  int g = 0;
  for (int q = 0; q < F; ++q) g += k.sel[q] == 1;
  int *cls = k.mark;
  const int J = config_classes(k, T, P, cls);
  int *ind_out = reinterpret_cast<int *>(dwork2);
  double rhs = 0;
  const int nnz = make_cut_kone(k.K, k.idx, cls, cg->col_lb, g, J, ind_out, k.orig, &rhs);
  for (int q = 0; q < k.K; ++q) k.mark[q] = 0;
  std::memcpy(iwork, ind_out, sizeof(int) * nnz);
  std::memcpy(cut_coef, k.orig, sizeof(double) * nnz);
  const double vio = activity(nnz, iwork, cut_coef, x) - rhs;
  if (!(vio > T.viol) || (keep && nnz >= 2) || !best) return 0;
  compare_best_cut(best, 1, nnz, iwork, cut_coef, "COV", rhs, vio, T.viol, bnb->zero_tol,
                   bnb->inttol, cg->col_lb, cg->col_ub, x, nullptr, bnb->lp.n, 1, ctx);
  return 0;
}

// Violation estimate of the extended cover: 1 - U, and, when the largest
// coefficient V of the cover and the items at 1 is not 0, the LP value of
// every fractional item outside the cover whose coefficient reaches V.
double extended_estimate(const knap &k, double U) {
  double V = 0;
  for (int q = 0; q < k.K; ++q)
    if (q < k.nfrac ? k.sel[q] == 1 : k.sel[q] == 0) V = std::max(V, k.a[q]);
  double est = 1 - U;
  if (V != 0)
    for (int q = 0; q < k.nfrac; ++q)
      if (k.sel[q] != 1 && k.a[q] >= V) est += 1 - k.w[q];
  return est;
}

}  // namespace

int cover_lift_alpha(int j, const double *sorted_members, double Rf, double a) {
  double run = 0;
  for (int m = 0; m < j; ++m) {
    run += sorted_members[m];
    if (run >= Rf - a) return m + 2 < j ? j - 1 - m : 1;
  }
  return 1;
}

double make_cut2(int size, const int *items, const double *col_lb, double *coef_out,
                 int *ind_out) {
  double rhs = size - 1;
  for (int q = 0; q < size; ++q) {
    const bool comp = items[q] < 0;
    const int j = comp ? ~items[q] : items[q];
    ind_out[q] = j, coef_out[q] = comp ? -1.0 : 1.0;
    if (comp) rhs -= 1;
    rhs += coef_out[q] * col_lb[j];
  }
  return rhs;
}

int make_cut_kone(int nitems, const int *items, const int *cls, const double *col_lb, int g,
                  int J, int *ind_out, double *coef_out, double *rhs) {
  int nnz = 0;
  double r = g;
  for (int q = 0; q < nitems; ++q) {
    if (cls[q] == 0) continue;
    double cf = cls[q] == 1 ? 1.0 : cls[q] == 2 ? g - 1.0 : static_cast<double>(J) * (g - 1);
    if (cls[q] == 3) r += cf;
    const bool comp = items[q] < 0;
    const int j = comp ? ~items[q] : items[q];
    if (comp) r -= cf, cf = -cf;
    r += cf * col_lb[j];
    ind_out[nnz] = j, coef_out[nnz++] = cf;
  }
  *rhs = r;
  return nnz;
}

double bnb_cal_slack_bound(const bnbdata *bnb, int i, const double *col_lb, const double *col_ub) {
  const lpdata &lp = bnb->lp;
  if (lp.rowtype[i] == LPD_ROW_EQ || (lp.rowflags[i] & ROWF_EQLIKE)) return 0.0;
  const double s = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
  double minact = 0;
  const lmat *ar = lp.arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = s * ar->values[p];
    if (a > 0) {
      if (col_lb[j] <= -kBigBound) return 1e30;
      minact += a * col_lb[j];
    } else if (a < 0) {
      if (col_ub[j] >= kBigBound) return 1e30;
      minact += a * col_ub[j];
    }
  }
  // The row as the search holds it: the root's coefficient tightening
  // changes a row's terms and its right-hand side together, and the loaded
  // side read against tightened terms gives a room the row no longer has.
  const double rhs = bnb->rhs ? bnb->rhs[i] : lp.rhs[i];
  return s * rhs - minact;
}

int gen_knapsack_cover_sep(cut_ctx *ctx, cutgenar *cg, const double *x, int nterms, int sense,
                           const int *ind, double rhs, double e, double viol, const double *coef,
                           double *cut_coef, int *iwork, double *dwork1, double *dwork2,
                           double *dwork3, int iwork_len, int dwork1_len, int dwork2_len,
                           int dwork3_len, best_cut *best, int keep, int src_row) {
  const bnbdata *bnb = ctx->bnb;
  if (nterms < 2 || iwork_len < nterms + 100 || dwork1_len < 5 * nterms ||
      dwork2_len < 2 * nterms || dwork3_len < nterms)
    return 0;
  const tols T{std::max(1e-5, bnb->feas_tol), std::min(bnb->feas_tol, 1e-8), e, viol,
               bnb->addcutobjtol};
  const int s = sense < 0 ? -1 : 1;
  // A row without a fractional item (most rows) or with a single item is
  // given up before its relaxation is set up. The work areas are then left
  // as they came: the callers and the families that run after the covers
  // write them before they read them.
  if (!has_fractional_item(bnb, cg, x, nterms, s, ind, coef, T)) return 0;
  // Most rows with a fractional item end with the threshold out of reach:
  // those are given up before the item arrays are written too.
  if (cover_out_of_reach(ctx, cg, x, nterms, s, ind, coef, rhs, T)) return 0;
  knap k;
  k.idx = iwork, k.a = cut_coef;
  k.w = dwork1, k.sel = dwork1 + nterms, k.orig = dwork1 + 2 * nterms, k.lb = dwork1 + 3 * nterms;
  double *sorted = dwork1 + 4 * nterms;
  k.mark = reinterpret_cast<int *>(dwork3);
  if (!reduce_row(ctx, cg, x, nterms, s, ind, coef, rhs, T, k, nterms)) return 0;
  if (k.nfrac == 0 || k.K < 2) return 0;
  double fsum = classify(k, T);
  if (k.nfrac == 0) return 0;
  threshold(k, T, &fsum);
  int not_at0 = k.nfrac;
  for (int q = k.nfrac; q < k.K; ++q)
    if (k.sel[q] == 0) ++not_at0;
  if (k.R <= T.tolv || fsum < k.R || not_at0 > kMaxNotAtZero) return 0;
  auto *order = reinterpret_cast<sortar2 *>(dwork2);
  if (static_cast<size_t>(dwork2_len) * sizeof(double) < k.nfrac * sizeof(sortar2)) return 0;
  const int sep = solve_sep_problem(ctx, k, T, order);
  if (sep != 0) return sep == 1 ? 0 : sep;
  const double U = minimalise(k, T);
  const double q_est = extended_estimate(k, U);
  for (int q = 0; q < k.K; ++q) k.mark[q] = 0;
  if (U > 1 + viol && k.nunit == k.K) {
    int *wind = k.mark + nterms;  // the second half of dwork3
    double wrhs = 0;
    int wn = weight_inequality(k, T, bnb->zero_tol, order, k.mark, wind, sorted, &wrhs);
    for (int q = 0; q < k.K; ++q) k.mark[q] = 0;
    if (wn > 0) {
      // Strengthened over its columns first (terms it removes are dropped).
      bnb_improve_cut(wn, sorted, x, nullptr, nullptr, &wrhs, e, wind, 1, "COVER", ctx, cg, 0);
      int kept = 0;
      for (int p = 0; p < wn; ++p)
        if (sorted[p] != 0) wind[kept] = wind[p], sorted[kept++] = sorted[p];
      wn = kept;
      double vio = 0;
      zqcoff(wn, 0, sorted, x, cg->col_lb, cg->col_ub, wrhs, wind, &vio);
      std::memcpy(iwork, wind, sizeof(int) * wn);
      std::memcpy(cut_coef, sorted, sizeof(double) * wn);
      if (vio > viol && !(keep && wn >= 2) && best)
        compare_best_cut(best, 1, wn, iwork, cut_coef, "COV", wrhs, vio, viol, bnb->zero_tol,
                         bnb->inttol, cg->col_lb, cg->col_ub, x, nullptr, bnb->lp.n, 1, ctx);
      return 0;
    }
  }
  double d = 0;
  // The sort area of the swaps: the separation's order records (3 values per item at least).
  const int order_cap =
      dwork2_len >= 3 * nterms
          ? static_cast<int>(static_cast<size_t>(dwork2_len) * sizeof(double) / sizeof(sortar2))
          : 0;
  // The (1,k)-configuration is tried only when the lifted cover is skipped
  // (its estimate falls short, or the improvement gives up the cover); a
  // lifted cover written out ends the separation, offered or not.
  const auto configuration = [&] {
    return config_inequality(ctx, cg, k, T, x, sorted, dwork2, dwork2_len, iwork, cut_coef, best,
                             keep);
  };
  // The lifted extended cover only when its estimate promises a violation
  // or the cover itself is tight enough.
  if (!(q_est > viol || U <= 1 + viol)) return configuration();
  if (improve_cover(ctx, k, U, T, &d, sorted, order_cap > 0 ? order : nullptr, order_cap) < 0)
    return configuration();
  // The cut goes over iwork/cut_coef (the item lists are read first).
  int *ind_out = reinterpret_cast<int *>(dwork2);
  double Sa = 0, crhs = 0;
  int nnz = make_cut1(k, d, ind_out, sorted, &crhs, &Sa);
  // Other knapsack rows over the same columns may shrink or extend a plain cover.
  const int room = std::min(dwork1_len - 4 * nterms, 2 * dwork2_len);
  if (cg->col_scratch)
    check_cover_with_nallknaps(ctx->view, cg->col_lb, cg->col_ub, src_row, &nnz, ind_out, sorted,
                               &crhs, room, cg->col_scratch);
  if (Sa < k.b + k.eps - (k.eps + 1) * bnb->feas_tol) return 0;
  const double vio = activity(nnz, ind_out, sorted, x) - crhs;
  if (!(vio > viol)) return 0;
  if (keep && nnz >= 2) return 0;
  std::memcpy(iwork, ind_out, sizeof(int) * nnz);
  std::memcpy(cut_coef, sorted, sizeof(double) * nnz);
  if (best)
    compare_best_cut(best, 1, nnz, iwork, cut_coef, "COV", crhs, vio, viol, bnb->zero_tol,
                     bnb->inttol, cg->col_lb, cg->col_ub, x, nullptr, bnb->lp.n, 1, ctx);
  return 0;
}
