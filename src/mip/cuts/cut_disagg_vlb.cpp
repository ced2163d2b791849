// Staircase cuts from the variable lower bounds of a column ("DISAGG").
//
// When two-term rows force a column up whenever a binary literal is on,
// x_i >= v_k l_k for several literals l_k, the bounds sorted by ascending
// v_k combine into x_i >= sum_k (v_k - v_{k-1}) l_k: with any set of literals
// on, the sum of their steps is at most the largest v_k among them. The cut
// -x_i + sum D_k l_k <= 0 is filed when the point violates it; it needs
// x_i >= 0, which is what the staircase says with every literal off. The
// bounds come from two-column rows x_i >= v y and from rows of one binary
// in which x_i is the only term that can lift the row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_disagg.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kMinColumn = 0.001;  // columns below it at the point are passed over
constexpr double kMinBound = 1e-5;    // bounds at or below it are not recorded
constexpr double kStepShare = 0.001;
constexpr double kFarLower = 1e6;     // a lower bound below -kFarLower abandons a one-binary row

struct vlb_pair {
  int lit;       // binary + 1, negated for the complement
  double value;  // the bound the literal forces
};

bool binary(const search_view &sv, const cutgenar *cg, int j) {
  return sv.ip->intmap[j] >= 0 && cg->col_lb[j] == 0 && cg->col_ub[j] == 1;
}

// The bound x_i >= v y of a one-binary row (class 8) read as
// sum F a_k x_k >= F b with only x_i's oriented coefficient |g| positive:
// the other terms at their lower bounds leave |g| x_i >= G - H y, so y on
// forces x_i up to (G - H) / |g|. False when the row has no such form.
bool one_binary_bound(const search_view &sv, const cutgenar *cg, int i, int r, double g, int v,
                      std::vector<char> &used, vlb_pair *out) {
  const lmat *ar = sv.lp->arow;
  const double F = (g > 0 ? 1.0 : -1.0) * v;
  double G = F * cg->row_rhs[r], H = 0;
  int y = -1;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int j = ar->indices[q];
    if (cg->col_lb[j] == cg->col_ub[j]) continue;
    const double o = F * ar->values[q];
    if (cg->col_lb[j] < -kFarLower) return false;
    G -= o * cg->col_lb[j];
    if (binary(sv, cg, j) && j != i) {
      if (y >= 0) return false;
      y = j, H = o;
    } else if (o > 0 && (j != i || cg->col_lb[j] != 0)) {
      return false;
    }
  }
  if (y < 0 || used[y] || !(H < 0)) return false;
  *out = vlb_pair{y + 1, (G - H) / std::fabs(g)};
  return out->value > kMinBound;
}

// The lower bounds that two-term rows and one-binary rows give column i.
void collect(const search_view &sv, const cutgenar *cg, int i, std::vector<vlb_pair> &pairs,
             std::vector<char> &used) {
  const lmat *ac = sv.lp->acol, *ar = sv.lp->arow;
  pairs.clear();
  for (int p = ac->starts[i]; p < ac->starts[i + 1]; ++p) {
    const int r = ac->indices[p];
    const int type = sv.lp->rowtype[r];
    const int cls = sv.lp->rowclass[r];
    if (cls == RCLS_MIX1BIN && (type == LPD_ROW_EQ || type == LPD_ROW_LE || type == LPD_ROW_GE)) {
      const int v = type == LPD_ROW_EQ ? -1 : -type;
      const double g = v * ac->values[p];
      vlb_pair pr{};
      if ((type == LPD_ROW_EQ ? g != 0 : g > 0) &&
          one_binary_bound(sv, cg, i, r, g, v, used, &pr)) {
        used[pr.lit - 1] = 1;
        pairs.push_back(pr);
      }
      continue;
    }
    if (cls != RCLS_VARBOUND || (type != LPD_ROW_LE && type != LPD_ROW_GE)) continue;
    if (ar->starts[r + 1] - ar->starts[r] != 2) continue;
    const double v = -type, g = v * ac->values[p];
    if (!(g > 0)) continue;
    const int q = ar->starts[r];
    const int y = ar->indices[q] == i ? ar->indices[q + 1] : ar->indices[q];
    const double ay = ar->indices[q] == i ? ar->values[q + 1] : ar->values[q];
    if (y == i || !binary(sv, cg, y) || used[y]) continue;
    const double F = v * ay, b = cg->row_rhs[r];
    const vlb_pair pr = F > 0 ? vlb_pair{-(y + 1), v * b / g} : vlb_pair{y + 1, (v * b - F) / g};
    if (!(pr.value > kMinBound)) continue;
    used[y] = 1;
    pairs.push_back(pr);
  }
  for (const vlb_pair &pr : pairs) used[std::abs(pr.lit) - 1] = 0;
}

double literal_value(const double *x, int lit) {
  return lit > 0 ? x[lit - 1] : 1 - x[-lit - 1];
}

// Terms in ascending column order.
void sort_terms(std::vector<int> &ind, std::vector<double> &val) {
  std::vector<std::pair<int, double>> t(ind.size());
  for (size_t k = 0; k < ind.size(); ++k) t[k] = {ind[k], val[k]};
  std::sort(t.begin(), t.end());
  for (size_t k = 0; k < t.size(); ++k) ind[k] = t[k].first, val[k] = t[k].second;
}

}  // namespace

int find_ivbndlb_xj_cuts(cut_ctx *ctx, cutgenar *cg, int limit, int *counter, double tol,
                         const double *x) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.acol || !lp.arow || !cg->ivlb_link) return 0;
  if (sv.abs_cut_tol > 0) tol = sv.abs_cut_tol;
  const int n = lp.n;
  std::vector<vlb_pair> pairs;
  std::vector<char> used(n, 0);
  std::vector<int> ind;
  std::vector<double> val;
  int found = 0;
  for (int i = 0; i < n; ++i) {
    if (!(x[i] > kMinColumn) || cg->ivlb_link[i] <= 0 || cg->col_lb[i] < 0) continue;
    collect(sv, cg, i, pairs, used);
    if (pairs.size() < 2) continue;
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const vlb_pair &a, const vlb_pair &b) { return a.value < b.value; });
    ind.assign(1, i), val.assign(1, -1.0);
    double u = 0, total = 0, s = 0;
    for (const vlb_pair &pr : pairs) {
      const double c = literal_value(x, pr.lit);
      double D = pr.value - u;
      if (u != 0 && c * pr.value > kStepShare + total + c * D) {
        ind.assign(1, i), val.assign(1, -1.0);  // a fresh staircase from this bound
        u = 0, total = 0, s = 0, D = pr.value;
      }
      const double share = u != 0 ? kStepShare : 0.1;
      if (!(pr.value > u + kStepShare * (1 + u)) || !(c * D > share * x[i])) continue;
      const int y = std::abs(pr.lit) - 1;
      ind.push_back(y), val.push_back(pr.lit > 0 ? D : -D);
      if (pr.lit < 0) s -= D;
      total += c * D, u = pr.value;
    }
    if (ind.size() < 2) continue;
    double act = 0;
    for (size_t t = 0; t < ind.size(); ++t) act += val[t] * x[ind[t]];
    if (!(act - s > tol)) continue;
    sort_terms(ind, val);
    const int got = bnb_add_cut(ctx, limit, 1, static_cast<int>(ind.size()), ind.data(), val.data(),
                                sv.zero_tol, s, counter, 0, nullptr, 0, "DISAGG");
    if (got != CUT_FILED) break;
    found = 1;
  }
  return found;
}
