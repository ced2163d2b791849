// The step stage of the rounded bound tightening. When the rows that hold
// an integer column j back in its cheap direction let it move only in
// steps of sigma (the other terms of each such row are multiples of a
// common step and the row is met exactly at j's bound), and j's range is
// exactly one step, j sits at its bound or one step away. Its single row
// on the other side must then absorb a whole step of j: columns of that
// row too small to matter for it, even all together, leave the row (their
// term at the bound the row prefers moves into the right-hand side), and a
// last binary partner's coefficient can come down to the step.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr int kMaxLocks = 20;        // rows setting the step, at most
constexpr int kTermsPerLock = 10;    // their average length stays below this
constexpr double kLowest = -1e8;     // j's bound on the step side lies above it
constexpr double kMinRange = 1.5;    // j's range is more than this
constexpr int kMaxOppTerms = 50;     // the row on the other side has fewer terms
constexpr double kMaxBound = 1000;   // its other columns lie in [0, 1000]

// The step sigma the step rows of j set (down: the down-lock rows, with
// j at its lower bound), and the row on the other side; false when a row
// fails or the other side has not exactly one row.
bool find_step(rbt_ctx &c, int j, bool down, double *sigma, int *opp) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const double bound = down ? rbt::lo(pd, j) : rbt::hi(pd, j);
  int n_opp = 0;
  *opp = -1, *sigma = 0.0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    const int s = lp->rowtype[i];
    if (a == 0.0 || !row_live(lp, i) || (s != LPD_ROW_LE && s != LPD_ROW_GE)) continue;
    if ((a * s < 0) != down) {
      *opp = i, ++n_opp;
      continue;
    }
    int g = 0, count = 0;
    double rg = 0.0;
    if (test_row_int_gcd_bounds(lp, pd->ip, pd->colcnt, &g, &rg, i, 1.0, c.ztol, c.inttol, &count,
                                pd->impint, pd->lb, pd->ub, j) != 1 || g <= 1)
      return false;
    // The right-hand side left for the others, fixed columns included.
    double q = pd->rhs[i] - a * bound;
    const lmat *ar = lp->arow;
    for (int t = ar->starts[i]; t < ar->starts[i + 1]; ++t) {
      const int k = ar->indices[t];
      if (k != j && ar->values[t] != 0.0 && pd->colcnt[k] >= 0 && pd->lb[k] == pd->ub[k])
        q -= ar->values[t] * pd->lb[k];
    }
    const double qg = q / g;
    if (!(std::fabs(q) < c.ztol || std::fabs(qg - std::trunc(c.inttol + qg)) <= c.ztol))
      return false;
    // j moves in steps that every row allows: the least of them.
    const double step = g / std::fabs(a);
    *sigma = *sigma > 0.0 ? std::min(*sigma, step) : step;
  }
  return n_opp == 1 && *sigma > kMinRange;
}

// Column k of row r leaves the row: its term at the bound the row prefers
// moves into the right-hand side; its lock of r goes.
void take_out(rbt_ctx &c, int r, int k, double ck) {
  predata *pd = c.pd;
  const int s = pd->lp->rowtype[r];
  pd->rhs[r] -= ck * (ck * s > 0 ? pd->ub[k] : pd->lb[k]);
  int &locks = ck * s > 0 ? c.up_locks[k] : c.dn_locks[k];
  if (locks > 0) --locks;
  coef_stage_set(pd, c.ps, r, k, 0.0);
}

// Steps a to d on the row r on the other side of j. Pass status.
int reduce_opposite(rbt_ctx &c, int j, int r, double sigma, bool down) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const int s = lp->rowtype[r];
  const double cj = rbt::coef_in_row(pd, r, j);
  double h = pd->rhs[r] - cj * (down ? rbt::lo(pd, j) : rbt::hi(pd, j));
  struct term {
    int k;
    double ck;
  };
  std::vector<term> others;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    const double ck = ar->values[q];
    if (k == j || ck == 0.0 || pd->colcnt[k] < 0) continue;
    if (pd->lb[k] < 0 || pd->ub[k] > kMaxBound) return 0;
    h -= ck * pd->lb[k];
    if (ck * s > 0) h -= ck * (pd->ub[k] - pd->lb[k]);
    others.push_back({k, ck});
  }
  h *= s;
  const double e = sigma * std::fabs(cj);
  double total = h;
  std::vector<term> small;
  for (const term &t : others) {
    if (!(e - c.ztol > h + std::fabs(t.ck))) continue;
    total += std::fabs(t.ck) * (pd->ub[t.k] - pd->lb[t.k]);
    if (total > e - (e + 1) * c.step_tol) return 0;
    small.push_back(t);
  }
  if (small.empty()) return 0;
  // Taking the small columns out at their bound tightens the row by their
  // range wherever they sit lower; that cuts off no point only when the
  // columns that stay cannot fill the difference. Integer columns that
  // stay change the row's activity by at least their coefficient, which is
  // no less than the room a whole step of j needs, so only a stay column
  // short of its bound by one unit or more could use it, and then the row
  // binds anyway - in both of j's states, when the row at j's own bound is
  // redundant with every other column at its worst (h >= 0) or is broken
  // even with the small columns at their best (total < 0). A row holding
  // at j's bound by less than the small columns' range (the model x1 - 2
  // x2 - 4 x3 >= -3, 4 x1 - x2 + x3 <= 3 with x3 taken out lost x1 = 1,
  // x3 = 0), or a continuous column that stays, cuts off feasible points.
  for (const term &t : others) {
    const bool taken = std::find_if(small.begin(), small.end(),
                                    [&](const term &x) { return x.k == t.k; }) != small.end();
    if (!taken && !is_int(pd, t.k)) return 0;
  }
  if (!(h >= -c.ztol || total < -c.ztol)) return 0;
  for (const term &t : small) take_out(c, r, t.k, t.ck);
  c.changed = c.rows_deleted = 1;
  // Step d: a last binary partner's coefficient comes down to the step.
  const double h_cost = rbt::dir_cost(pd, j);
  if (lp->row_nnz[r] != 3 || (down ? h_cost > 0 : h_cost < 0) || !(std::fabs(h) < c.ztol))
    return 0;
  for (const term &t : others) {
    if (std::find_if(small.begin(), small.end(), [&](const term &x) { return x.k == t.k; }) !=
        small.end())
      continue;
    if (!is_int(pd, t.k) || rbt::hi(pd, t.k) - rbt::lo(pd, t.k) != 1) return 0;
    if (!(std::fabs(t.ck) > c.ztol + e)) return 0;
    const double to = t.ck > 0 ? e : -e;
    const double at = t.ck * s > 0 ? pd->ub[t.k] : pd->lb[t.k];
    pd->rhs[r] += (to - t.ck) * at;
    coef_stage_set(pd, c.ps, r, t.k, to);
    return 0;
  }
  return 0;
}

}  // namespace

namespace rbt {

int step_stage(rbt_ctx &c, int j, const col_scan &s) {
  predata *pd = c.pd;
  if (!int_or_marked(pd, j)) return 0;
  const double lb = lo(pd, j), ub = hi(pd, j), h = dir_cost(pd, j);
  if (!(lb > kLowest) || !(ub - lb > kMinRange)) return 0;
  const bool down_form = 2 <= s.n_dn && s.n_dn <= kMaxLocks &&
                         s.sum_dn_terms < kTermsPerLock * s.n_dn && h >= 0;
  const bool up_form = !down_form && 2 <= s.n_up && s.n_up <= kMaxLocks &&
                       s.sum_up_terms < kTermsPerLock * s.n_up && h <= 0;
  if (!down_form && !up_form) return 0;
  double sigma = 0.0;
  int r = -1;
  c.plain = false;  // the step rows are read whole
  if (!find_step(c, j, down_form, &sigma, &r)) return 0;
  if (pd->lp->row_nnz[r] >= kMaxOppTerms || std::fabs(ub - lb - sigma) > c.ztol) return 0;
  return reduce_opposite(c, j, r, sigma, down_form);
}

}  // namespace rbt
