// Rows whose point no cut of the row's own families can cut off.
//
// A row is settled at the point when every integer term (integer columns
// and integer slacks) is integral and every structural term linked to a
// literal (a variable bound x <= c y or x >= c y on an integer column y at
// lower bound 0, its complement for a binary) has an integral literal and
// meets both links there. The point then lies in the mixed-integer set of
// the row with its bounds, its links and the GUB rows of its columns, all of
// which it satisfies; every cut that the rounding, coefficient-reduction,
// GCD, disjunctive and flow cover families derive from the row is valid for
// that set, so none of them is violated at the point and the families need
// not run. Links given as row references, links to other columns and
// columns that the normal form turned round are left to the families.
#include <cmath>

#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"

namespace {

// Whether column k has a variable-bound link.
bool linked_term(const cutgenar *cg, int k) {
  return (cg->ivlb_link && cg->ivlb_link[k] != 0) || (cg->ivub_link && cg->ivub_link[k] != 0);
}

constexpr double kIntegral = 1e-9;  // distance to an integer of an integral value
constexpr double kHuge = 1e28;      // an unbounded range or bound

// std::round(v), inline below 4.5e15 in magnitude: the integer conversion
// truncates exactly there and v less its truncation is exact, so the half
// step away from zero is decided on the exact fraction.
double round_half_away(double v) {
  if (!(std::fabs(v) < 4.5e15)) return std::round(v);
  const double t = static_cast<double>(static_cast<long long>(v)), f = v - t;
  return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}

bool integral(double v) { return std::fabs(v - round_half_away(v)) <= kIntegral; }

bool integer_term(const search_view &sv, int k, int ncols) {
  const ipdata &ip = *sv.ip;
  return (k < ip.map_cap && ip.intmap[k] >= 0) ||
         (k < ncols && sv.lp->colflags && (sv.lp->colflags[k] & 8));
}

// The links of structural column k (value xk) hold at an integral literal.
// Out of line: the column test above it stays small for the rows' loops.
__attribute__((noinline)) bool links_hold(const search_view &sv, const cutgenar *cg,
                                          const double *x, int k, double xk, int ncols) {
  const ipdata &ip = *sv.ip;
  const int lo = cg->ivlb_link ? cg->ivlb_link[k] : 0;
  const int up = cg->ivub_link ? cg->ivub_link[k] : 0;
  for (int side = 0; side < 2; ++side) {
    const int l = side ? up : lo;
    if (l == 0) continue;
    if (l < 1 || l > 2 * ncols) return false;
    // (l - 1) mod ncols for 1 <= l <= 2 ncols, without the division.
    const int y = l > ncols ? l - 1 - ncols : l - 1;
    if (!(y < ip.map_cap && ip.intmap[y] >= 0) || cg->col_lb[y] != 0.0) return false;
    if (l > ncols && cg->col_ub[y] != 1.0) return false;
    const double v = x[y];
    if (!integral(v)) return false;
    const double r = round_half_away(v);
    const double lit = l > ncols ? 1.0 - r : r;
    const double slack = kIntegral * (1 + std::fabs(xk));
    if (side) {
      // x <= c * literal: at a zero literal the column is at zero.
      if (lit == 0.0 && std::fabs(xk) > kIntegral) return false;
      if (lit != 0.0 && cg->ivub_coef && cg->ivub_coef[k] > 0 && xk > cg->ivub_coef[k] * lit + slack)
        return false;
    } else if (lit != 0.0) {
      // x >= c * literal.
      if (!cg->ivlb_coef || xk < cg->ivlb_coef[k] * lit - slack) return false;
    }
  }
  return true;
}

// Whether structural term k (a column read as it is) is settled at the point.
bool column_settled(const search_view &sv, const cutgenar *cg, const double *x, int k, int ncols) {
  if (integer_term(sv, k, ncols) && !integral(x[k])) return false;
  if (!linked_term(cg, k)) return true;
  if (!cg->col_lb || !cg->col_ub) return false;
  return links_hold(sv, cg, x, k, x[k], ncols);
}

// The test of a slack term k (k >= ncols).
bool slack_settled(const search_view &sv, const double *slack, int k, int ncols) {
  return !integer_term(sv, k, ncols) || integral(slack ? slack[k - ncols] : 0.0);
}

// The row test over the normal form's ranges.
bool row_settled(const search_view &sv, const cutgenar *cg, const double *x, const double *slack,
                 int nterms, const int *ind, int ncols, const double *ranges) {
  if (!sv.ip || !sv.lp || !cg || !x || ncols < 1) return false;
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    if (k < 0) return false;
    if (k >= ncols) {
      if (!slack_settled(sv, slack, k, ncols)) return false;
      continue;
    }
    if (!column_settled(sv, cg, x, k, ncols)) return false;
    // A linked column turned round by the normal form (no lower bound, a
    // finite upper one) reads its value negated.
    if (ranges && ranges[t] >= kHuge && linked_term(cg, k) && cg->col_ub[k] < kHuge) return false;
  }
  return true;
}

// The row test with the column verdicts kept in `kept` (0 unknown, 1
// settled, 2 not).
bool row_settled_kept(const search_view &sv, const cutgenar *cg, const double *x,
                      const double *slack, int nterms, const int *ind, int ncols,
                      unsigned char *kept) {
  if (!sv.ip || !sv.lp || !cg || !x || ncols < 1) return false;
  for (int t = 0; t < nterms; ++t) {
    const int k = ind[t];
    // One unsigned test for both ends: a structural column is in [0, ncols).
    if (static_cast<unsigned>(k) < static_cast<unsigned>(ncols)) {
      const unsigned char verdict = kept[k];
      if (verdict == 1) continue;
      if (verdict != 0) return false;
      const bool ok = column_settled(sv, cg, x, k, ncols);
      kept[k] = ok ? 1 : 2;
      if (!ok) return false;
      continue;
    }
    if (k < 0 || !slack_settled(sv, slack, k, ncols)) return false;
  }
  return true;
}

}  // namespace

bool cut_row_settled(const search_view &sv, const cutgenar *cg, const double *x,
                     const double *slack, int nterms, const int *ind, int ncols,
                     const double *ranges) {
  return row_settled(sv, cg, x, slack, nterms, ind, ncols, ranges);
}

bool cut_row_settled_kept(const search_view &sv, const cutgenar *cg, const double *x,
                          const double *slack, int nterms, const int *ind, int ncols,
                          unsigned char *kept) {
  if (!kept) return row_settled(sv, cg, x, slack, nterms, ind, ncols, nullptr);
  return row_settled_kept(sv, cg, x, slack, nterms, ind, ncols, kept);
}
