// The two-row stage of the rounded bound tightening. An integer column j
// with exactly two rows P and Q, one holding it back in each direction,
// that share other integer columns: when moving j by one unit from its
// bound forces P's common columns to move, Q sees those moves, and the
// number of units j can move before Q runs out of room is counted in
// whole units. j's integer bound on that side comes to its other bound
// plus that count. Both orders of the two rows are tried. Only bounds
// move; no postsolve record is needed.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr double kMustMove = 1e-4;  // a row must be broken by more than this at j's next unit
constexpr int kCommon = 2;          // column mark: in both rows
constexpr int kForced = 3;          // column mark: a common column P forces

// The live entries of row i other than j.
struct other {
  int col;
  double c;
};
std::vector<other> others(const predata *pd, int i, int j) {
  std::vector<other> v;
  const lmat *ar = pd->lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (k != j && ar->values[q] != 0.0 && pd->colcnt[k] >= 0) v.push_back({k, ar->values[q]});
  }
  return v;
}

// Whether row P forces its opposite-side columns to move when j leaves
// its bound by one unit (d > 0: up from lb; d < 0: down from ub).
bool forces(const rbt_ctx &c, int P, int j, double aP, const std::vector<other> &oP) {
  const predata *pd = c.pd;
  const double sP = pd->lp->rowtype[P];
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j), h = rbt::dir_cost(pd, j);
  double sum = 0.0;
  for (const other &o : oP) {
    if (!rbt::lo_finite(pd, o.col)) return false;
    if (o.c * sP < 0 && (c.marks[o.col] != kCommon || !is_int(pd, o.col))) return false;
    sum += o.c * rbt::lo(pd, o.col);
  }
  const double d = aP * sP, L = (sum - pd->rhs[P] + aP * lb) * sP;
  if (d > 0) return d + L > kMustMove && h >= -c.ztol;
  return (ub - 1 - lb) * d + L > kMustMove && h <= c.ztol;
}

// Whole units k rounded up with the rounding allowance.
double units_up(const rbt_ctx &c, double k) {
  const double t = std::trunc(c.round_tol + k);
  return k > t ? t + 1 : t;
}

// One attempt: P forces, Q limits. first: the first order of the rows.
void attempt(rbt_ctx &c, int j, int P, int Q, bool first) {
  predata *pd = c.pd;
  const double aP = rbt::coef_in_row(pd, P, j), aQ = rbt::coef_in_row(pd, Q, j);
  const std::vector<other> oP = others(pd, P, j), oQ = others(pd, Q, j);
  if (!forces(c, P, j, aP, oP)) return;
  const double sP = pd->lp->rowtype[P], sQ = pd->lp->rowtype[Q];
  for (const other &o : oP)
    if (o.c * sP < 0) c.marks[o.col] = kForced;
  double T = 0.0, opp = 0.0, m = 1e30;
  bool ok = true;
  for (const other &o : oQ) {
    if (o.c * sQ > 0) {
      // A column that P forces up but that tightens Q: the move P forces
      // may be this one, which gives Q no room at all.
      if (c.marks[o.col] == kForced) ok = false;
      if (!rbt::hi_finite(pd, o.col)) ok = false;
      else T += o.c * sQ * rbt::hi(pd, o.col);
    } else {
      if (!rbt::lo_finite(pd, o.col)) ok = false;
      else opp += o.c * rbt::lo(pd, o.col);
      if (is_int(pd, o.col) && c.marks[o.col] == kForced) m = std::min(m, -o.c * sQ);
    }
  }
  for (const other &o : oP)
    if (c.marks[o.col] == kForced) c.marks[o.col] = kCommon;
  if (!ok || m >= 1e30) return;
  const double lb = rbt::lo(pd, j), ub = rbt::hi(pd, j);
  T -= (pd->rhs[Q] - aQ * lb - opp) * sQ;
  const double w = aQ * sQ, d = aP * sP;
  if (d > 0) {
    double k = m < T ? std::max(std::min((T - m) / (-w), ub - lb), 0.0) : (first ? ub - lb : 0.0);
    k = units_up(c, k);
    if (k < ub - lb) rbt::move_ub(c, j, lb + k);
    return;
  }
  T += (ub - lb) * w;
  double k = m < T ? std::max(std::min((T - m) / w, ub - lb), 0.0) : 0.0;
  k = units_up(c, k);
  if (ub - k > lb) rbt::move_lb(c, j, ub - k);
}

}  // namespace

namespace rbt {

int two_row_stage(rbt_ctx &c, int j, bool *ran) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  *ran = false;
  if (!is_int(pd, j) || !(hi(pd, j) - lo(pd, j) > 1) || !lo_finite(pd, j) || !hi_finite(pd, j))
    return 0;
  if (c.marks[j] != 0) return 0;
  int rows[2], n = 0, up = 0;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, i)) continue;
    const int s = lp->rowtype[i];
    if (n == 2 || row_nl(lp, i) || (s != LPD_ROW_LE && s != LPD_ROW_GE)) return 0;
    up += ac->values[p] * s > 0;
    rows[n++] = i;
  }
  if (n != 2 || up != 1) return 0;
  const int P = rows[0], Q = rows[1];
  const lmat *ar = lp->arow;
  // Marks: 1 in P, 2 in both; a column marked already ends the stage.
  std::vector<int> touched;
  bool clean = true;
  for (int q = ar->starts[P]; q < ar->starts[P + 1] && clean; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    if (c.marks[k] != 0) clean = false;
    else c.marks[k] = 1, touched.push_back(k);
  }
  int common = 0;
  for (int q = ar->starts[Q]; q < ar->starts[Q + 1] && clean; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[k] < 0) continue;
    if (c.marks[k] < 0) clean = false;
    else common += ++c.marks[k] == kCommon, touched.push_back(k);
  }
  if (clean && common >= 2) {
    *ran = true;
    attempt(c, j, P, Q, true);
    attempt(c, j, Q, P, false);
  }
  for (int k : touched)
    if (c.marks[k] > 0) c.marks[k] = 0;
  return 0;
}

}  // namespace rbt
