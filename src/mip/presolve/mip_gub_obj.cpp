// GUB rows in the objective. A set-packing equality (row class 3 or 15,
// exactly one literal at 1) lets the objective shift every member literal's
// cost by the same w and add w to the constant without changing its value
// at any feasible point. Rows whose members sit in no other such row and
// carry large costs get the shift that zeroes the largest group of equal
// costs (or, failing one, the cost nearest zero when all costs are large and
// of one sign), so the costs the search works with become small.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/presolve/mip_gub_fix.h"
#include "mip/presolve/mip_obj_steps.h"
#include "mip/presolve/mip_red_util.h"

using namespace mipred;

namespace {

constexpr int kMaxTerms = 10;             // rows of more terms are left alone
constexpr double kLargeCost = 1000.0;     // every member's cost at least this in magnitude
constexpr double kAllLargeCost = 10000.0; // no common cost: both ends beyond this
constexpr double kShiftZero = 0.0;        // a shift of exactly 0 changes nothing

// Oriented cost of column j with value v in a row of orientation s: the
// cost of its literal (negated for a complemented literal).
double oriented_cost(const predata *pd, double s, int j, double v) {
  return s * v > 0 ? pd->cost[j] : -pd->cost[j];
}

// The number of set-packing rows each live column sits in.
std::vector<int> gub_counts(const predata *pd) {
  const lpdata *lp = pd->lp;
  const lmat *r = lp->arow;
  std::vector<int> cnt(lp->n, 0);
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || gubfix::gub_sign(lp, i) == 0) continue;
    for (int q = r->starts[i]; q < r->starts[i + 1]; ++q)
      if (gubfix::active_col(pd, r->indices[q], r->values[q])) ++cnt[r->indices[q]];
  }
  return cnt;
}

// The members' oriented costs when the row qualifies, else empty.
std::vector<double> member_costs(const predata *pd, int i, const std::vector<int> &cnt) {
  const lpdata *lp = pd->lp;
  const lmat *r = lp->arow;
  const double s = gubfix::gub_sign(lp, i);
  std::vector<double> out;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) {
    const int j = r->indices[q];
    if (r->values[q] == 0.0 || pd->colcnt[j] <= 0) continue;
    const double v = oriented_cost(pd, s, j, r->values[q]);
    if (cnt[j] != 1 || std::fabs(v) < kLargeCost) return {};
    out.push_back(v);
  }
  if (out.size() < 2) return {};
  return out;
}

// The shift for sorted costs: the first value of the first run of at least
// max(2, n/2) costs equal within tol; else the end nearer zero when both
// ends are beyond kAllLargeCost and of one sign; else 0 (no shift).
double pick_shift(const std::vector<double> &c, double tol) {
  const int n = static_cast<int>(c.size());
  const int need = std::max(2, n / 2);
  for (int a = 0; a < n;) {
    int b = a + 1;
    while (b < n && c[b] - c[a] <= tol) ++b;
    if (b - a >= need) return c[a];
    a = b;
  }
  const double h = c.front(), w = c.back();
  if (std::min(std::fabs(h), std::fabs(w)) <= kAllLargeCost) return kShiftZero;
  if (h > 0) return h;
  if (w < 0) return w;
  return kShiftZero;
}

// Lowers every member literal's cost by w; the constant takes w.
void shift_row(predata *pd, int i, double w) {
  lpdata *lp = pd->lp;
  const lmat *r = lp->arow;
  const double s = gubfix::gub_sign(lp, i);
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) {
    const int j = r->indices[q];
    if (r->values[q] == 0.0 || pd->colcnt[j] <= 0) continue;
    if (s * r->values[q] > 0) {
      pd->cost[j] -= w;
    } else {  // literal 1 - x_j of cost -c_j: c_j x_j = (c_j + w) x_j - w at w lower
      pd->cost[j] += w;
      lp->objconst -= w;
    }
  }
  lp->objconst += w;
}

// ---- Equal-cost rows -----------------------------------------------------------
// A set-packing equality whose member literals all cost the same g is worth
// g at every feasible point: the members' costs go to 0 and g (with the
// constant part of each complemented literal) to the constant. Every live
// set-packing equality is listed, longest first, so the rows that clear the
// most costs are taken first; a row sharing a member with a taken row is
// left to the shift below.

// The live set-packing equalities by stored entries, most first.
std::vector<int> equal_cost_rows(const predata *pd) {
  const lpdata *lp = pd->lp;
  std::vector<std::pair<int, int>> rows;  // (row, stored entries)
  for (int i = 0; i < lp->m; ++i)
    if (row_live(lp, i) && lp->rowtype[i] == LPD_ROW_EQ && gubfix::gub_sign(lp, i) != 0)
      rows.emplace_back(i, lp->arow->starts[i + 1] - lp->arow->starts[i]);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
  std::vector<int> out;
  for (const auto &r : rows) out.push_back(r.first);
  return out;
}

// Row i's members when they are untaken and share one oriented cost within
// tol that is not zero everywhere; else empty. *g gets the common cost.
std::vector<int> equal_cost_members(const predata *pd, int i, const std::vector<char> &taken,
                                    double *g) {
  const lpdata *lp = pd->lp;
  const lmat *r = lp->arow;
  const double s = gubfix::gub_sign(lp, i);
  std::vector<int> out;
  bool any_cost = false;
  for (int q = r->starts[i]; q < r->starts[i + 1]; ++q) {
    const int j = r->indices[q];
    if (r->values[q] == 0.0 || pd->colcnt[j] <= 0) continue;
    if (taken[j]) return {};
    const double v = oriented_cost(pd, s, j, r->values[q]);
    if (out.empty()) *g = v;
    else if (std::fabs(v - *g) > pd->par.ztol) return {};
    any_cost = any_cost || pd->cost[j] != 0.0;
    out.push_back(j);
  }
  if (out.size() < 2 || !any_cost) return {};
  return out;
}

// Takes row i's members up. 1 when it changed the objective.
int take_equal_cost_row(predata *pd, int i, std::vector<char> &taken) {
  lpdata *lp = pd->lp;
  double g = 0.0;
  const std::vector<int> cols = equal_cost_members(pd, i, taken, &g);
  if (cols.empty()) return 0;
  const double s = gubfix::gub_sign(lp, i);
  for (int j : cols) {
    taken[j] = 1;
    if (s * row_entry(lp, i, j) < 0) lp->objconst += pd->cost[j];  // c x = c - c (1 - x)
    pd->cost[j] = 0.0;
  }
  lp->objconst += g;
  return 1;
}

}  // namespace

int check_gub_in_obj(predata *pd) {
  lpdata *lp = pd->lp;
  const std::vector<int> cnt = gub_counts(pd);
  int changed = 0;
  std::vector<char> taken(static_cast<size_t>(lp->n), 0);
  std::vector<char> taken_row(static_cast<size_t>(lp->m), 0);
  for (int i : equal_cost_rows(pd))
    if (take_equal_cost_row(pd, i, taken)) changed = 1, taken_row[i] = 1;
  for (int i = 0; i < lp->m; ++i) {
    if (taken_row[i] || !row_live(lp, i) || lp->rowtype[i] != LPD_ROW_EQ ||
        lp->row_nnz[i] > kMaxTerms || gubfix::gub_sign(lp, i) == 0)
      continue;
    std::vector<double> c = member_costs(pd, i, cnt);
    if (c.empty()) continue;
    std::sort(c.begin(), c.end());
    const double w = pick_shift(c, pd->par.ztol);
    if (w == kShiftZero) continue;
    shift_row(pd, i, w);
    changed = 1;
  }
  if (changed) lp->obj_flags |= OBJF_UNSAFE;  // the objective's activity sums are stale
  return changed;
}
