// Binary-cover cuts of demand rows ("COFR").
//
// A row whose linked continuous columns x_j <= u_j y_j (recorded in
// ivub_link; y_j a binary or its complement) must together supply a demand
// C, sum F_j x_j >= C with F_j >= 0 once the row is read in the direction B
// (the other columns at the extreme that helps least), implies a cover on
// the switching literals: columns the point holds at their upper bound are
// taken as supplying their whole range u_j F_j (the others must then supply
// the rest, whatever those columns do), and with the largest remaining
// capacity H below C at least K = ceil(C / H) literals must be on, or one of
// the literals whose column alone can meet C:
//   sum_{big} K y + sum_{small} c_j y >= K,  c_j = 1, or min(K, ceil(cap_j / J))
// with the finer count K = ceil(C / J) over the capacities J of the
// literals the point holds above 0.01. A literal 1 - y writes -c on y and
// moves c to the right-hand side.
//
// Rows with two columns on one binary, and the implied-bound form of the
// family, are left out: such rows give nothing here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata.h"

namespace {

constexpr double kBig = 1e8;        // a bound beyond it makes a side infinite
constexpr double kInf = 1e30;
constexpr double kMinDemand = 0.01; // least demand worth a cover
constexpr double kAtUpper = 0.99;   // x >= 0.99 u - 0.01 counts as at its upper bound
constexpr double kAtUpperShift = 0.01;
constexpr double kOnValue = 0.01;   // literal value above which J counts a capacity
constexpr int kMaxEntries = 24;     // longest row the family reads
constexpr double kRoundTol = 1e-4;  // C / H - kRoundTol above an integer rounds up

struct cover_entry {
  int col;       // the continuous column
  int y;         // its binary
  bool comp;     // the literal is 1 - y
  double cap;    // u F
  double value;  // the literal's value at the point
};

int ceil_ratio(double c, double h, double ctol) {
  const double r = c / h;
  int q = static_cast<int>(ctol + r);
  if (r - kRoundTol > q) ++q;
  return q;
}

}  // namespace

int check_bcover_row(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter, int e,
                     double b, double tol, const int *ind, const double *a, int keep_fixed,
                     int rowtype) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n;
  if (bnb->abscuttol > 0) tol = bnb->abscuttol;
  if (e > kMaxEntries || !cg->ivub_link) return 0;
  const double *lb = cg->col_lb, *ub = cg->col_ub;
  // 1. The extremes of the columns without a link.
  double g = b, w = b;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    if (lb[j] == ub[j] || cg->ivub_link[j] != 0) continue;
    const double lo = a[t] > 0 ? lb[j] : ub[j], hi = a[t] > 0 ? ub[j] : lb[j];
    if (g < kInf) g = std::fabs(lo) > kBig ? kInf : g - a[t] * lo;
    if (w < kInf) w = std::fabs(hi) > kBig ? kInf : w - a[t] * hi;
  }
  // 2. Direction and demand.
  int B = 1;
  double C = 0;
  if (rowtype == LPD_ROW_EQ && g < 0) {
    B = -1, C = -g;
  } else if (w > 0 && w < kInf) {
    C = w;
  } else if (rowtype == LPD_ROW_LE) {
    if (!(g < kInf)) return 0;
    B = -1, C = -g;
  } else {
    if (!(w < kInf)) return 0;
    C = w;
  }
  const bool direction_ok = rowtype == LPD_ROW_EQ || (rowtype == LPD_ROW_LE && B == -1) ||
                            (rowtype == LPD_ROW_GE && B == 1);
  if (!(C > kMinDemand) || !direction_ok) return 0;
  // 3. The linked columns; columns at their upper bound supply their range.
  std::vector<cover_entry> small, big;
  std::vector<int> seen;
  bool blocked = false;
  std::vector<cover_entry> entries;
  for (int t = 0; t < e; ++t) {
    const int j = ind[t];
    const double F = B * a[t];
    if (lb[j] == ub[j]) {
      if (!keep_fixed && F != 0) C -= F * lb[j];
      continue;
    }
    if (F == 0 || cg->ivub_link[j] == 0) continue;
    if (F < 0) return 0;
    const int l = cg->ivub_link[j];
    const bool comp = l - 1 >= n;
    const int y = comp ? l - 1 - n : l - 1;
    if (bnb->ip.intmap[j] >= 0 || lb[j] != 0 || !(ub[j] < kBig)) return 0;
    if (std::find(seen.begin(), seen.end(), y) != seen.end()) return 0;  // a shared binary
    seen.push_back(y);
    if (lb[y] != 0 || ub[y] != 1 || bnb->ip.intmap[y] < 0) blocked = true;
    if (x[j] >= kAtUpper * ub[j] - kAtUpperShift) {
      C -= ub[j] * F;
      if (C < kMinDemand) return 0;
      continue;
    }
    entries.push_back({j, y, comp, ub[j] * F, comp ? 1 - x[y] : x[y]});
  }
  if (blocked || entries.empty()) return 0;
  // 5. Big literals meet the demand alone; H and J the largest small capacities.
  double H = 0, J = 0, sum_big = 0, sum_small = 0;
  for (const cover_entry &c : entries) {
    if (c.cap >= C - kMinDemand) {
      sum_big += c.value;
    } else {
      H = std::fmax(H, c.cap), sum_small += c.value;
      if (c.value > kOnValue) J = std::fmax(J, c.cap);
    }
  }
  // 6. The count K and the test of the cover.
  int K = 1;
  bool refine = false;
  if (H > 0 && sum_big < kAtUpper) {
    const int K1 = ceil_ratio(C, H, bnb->zero_tol);
    K = K1;
    if (J > 0) {
      const int K2 = ceil_ratio(C, J, bnb->zero_tol);
      refine = K1 < K2, K = std::max(K1, K2);
    }
  }
  const bool violated = (H > 0 && K > 1 && sum_small < (1 - sum_big - tol) * K) ||
                        sum_small + sum_big < 1 - tol;
  if (!violated) return 0;
  std::vector<std::pair<int, double>> terms;
  double rhs = K;
  for (const cover_entry &c : entries) {
    double coef = 0;
    if (c.cap > C - kMinDemand) coef = K;
    else if (!refine || c.cap <= J) coef = 1;
    else coef = std::min(K, ceil_ratio(c.cap, J, bnb->zero_tol));
    if (c.comp) terms.push_back({c.y, -coef}), rhs -= coef;
    else terms.push_back({c.y, coef});
  }
  // The cut must be violated by the point as written.
  double act = 0;
  for (const auto &p : terms) act += p.second * x[p.first];
  if (!(rhs - act > tol)) return 0;
  std::sort(terms.begin(), terms.end());
  std::vector<int> ci;
  std::vector<double> cv;
  for (const auto &p : terms) ci.push_back(p.first), cv.push_back(p.second);
  const int got = bnb_add_cut(ctx, limit, -1, static_cast<int>(ci.size()), ci.data(), cv.data(),
                              bnb->zero_tol, rhs, counter, 0, nullptr, 0, "COFR");
  return got == CUT_FILED ? 1 : -1;
}

int check_bcover_rows(cut_ctx *ctx, cutgenar *cg, const double *x, int limit, int *counter,
                      double tol) {
  const bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  if (!ar || !cg->ivub_link) return 0;
  std::vector<int> ind;
  std::vector<double> val;
  int total = 0;
  for (int r = 0; r < lp.m; ++r) {
    if (!(lp.rowflags[r] & ROWF_BINCOVER) || cg->row_used[r] || lp.rowtype[r] == LPD_ROW_FREE)
      continue;
    if (lp.rowtype[r] == LPD_ROW_EQ && lp.rhs[r] == 0) continue;
    ind.assign(ar->indices + ar->starts[r], ar->indices + ar->starts[r + 1]);
    val.assign(ar->values + ar->starts[r], ar->values + ar->starts[r + 1]);
    const int got = check_bcover_row(ctx, cg, x, limit, counter, static_cast<int>(ind.size()),
                                     lp.rhs[r], tol, ind.data(), val.data(), 0, lp.rowtype[r]);
    if (got < 0) break;
    if (got > 0) total += got, cg->row_used[r] = 1;
  }
  return total;
}
