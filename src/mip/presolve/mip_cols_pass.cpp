// The column pass of the simple stage: every column is visited once, in
// index order. Crossing bounds prove infeasibility; empty columns are fixed
// at the bound their cost favours (or prove the model unbounded when that
// bound is infinite); columns whose bounds met are removed; singleton
// columns are fixed by a dual argument, substituted through their row when
// it implies both their bounds, or removed as the slack of their equality
// row; a singleton that can be none of these has its row tested for
// forcing (and a two-term equality eliminated, with the level's bit); the
// two-term rows through a longer column are checked for duplicates.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

using namespace mipred;

namespace {

// Work beyond the column count that the duplicate-row check over a column
// asks for (its pair list lives there).
constexpr size_t kDupRowSpare = 1000;
// Singleton columns with a lower bound above this are shifted to zero.
constexpr double kShiftLower = 100.0;
// Presolve level bit that lets a singleton's two-term equality go to the
// doubleton elimination.
constexpr int kBitElim = 16;

// Value of an empty continuous column; false when the model is unbounded.
bool empty_cont_value(double lb, double ub, double cost, double c, double t, double *v) {
  if (c <= 0) {
    if (cost == 0.0) *v = std::max(lb, std::min(ub, 0.0));
    else if (ub < 1e28) *v = ub;
    else if (std::fabs(cost) < t) *v = std::max(lb, 0.0);
    else return false;
  } else {
    if (lb > -1e28) *v = lb;
    else if (std::fabs(cost) < t) *v = std::min(ub, 0.0);
    else return false;
  }
  return true;
}

// Value of an empty integer column: 1 set, 0 left alone, -2 unbounded.
int empty_int_value(int L, int U, double cost, double c, double t, double *v) {
  const bool lf = L > -2147483646, uf = U < 2147483645;
  if (c <= 0) {
    if (cost == 0.0) *v = std::max<double>(L, std::min(U, 0));
    else if (uf) *v = U;
    else if (std::fabs(cost) < t && lf) *v = std::min(std::max(L, 0), U);
    else return std::fabs(cost) > t ? -2 : 0;
  } else {
    if (lf) *v = L;
    else if (std::fabs(cost) < t && uf) *v = std::min(U, 0);
    else return std::fabs(cost) > t ? -2 : 0;
  }
  return 1;
}

// Fixes column j at v and removes it. 1 done, 3 push failed.
int fix_and_remove(predata *pd, presize *ps, int j, double v) {
  poststack *st = &pd->prestate.stack;
  if (is_int(pd, j)) {
    // Raise the upper bound first when moving up, so the sums stay sound.
    if (v > pd->ub[j]) set_ub(pd, j, v), set_lb(pd, j, v);
    else set_lb(pd, j, v), set_ub(pd, j, v);
    return remove_fixe_int(pd, st, j, ps, 1, "empty") ? 1 : 3;
  }
  if (v > pd->ub[j]) set_ub(pd, j, v), set_lb(pd, j, v);
  else set_lb(pd, j, v), set_ub(pd, j, v);
  return remove_fixe_cont(pd, st, j, ps) ? 1 : 3;
}

// Empty column j. 0 left, 1 removed, -2 unbounded, 3 push failed.
int empty_column(predata *pd, presize *ps, int j) {
  const double cost = pd->cost[j], c = pd->lp->objsign * cost, t = pd->par.ztol;
  double v = 0.0;
  if (!is_int(pd, j)) {
    if (!empty_cont_value(pd->lb[j], pd->ub[j], cost, c, t, &v)) return -2;
  } else {
    const int r = empty_int_value(ilb(pd, j), iub(pd, j), cost, c, t, &v);
    if (r <= 0) return r;
  }
  return fix_and_remove(pd, ps, j, v);
}

// A singleton column with a large lower bound and a unit coefficient whose
// row's right-hand side it does not dominate is shifted to start at zero
// (x = lb + x', recorded by the kernel), so the row reads the part left to
// the other columns. 1 shifted, 0 not, 3 a push failed.
int shift_singleton(predata *pd, int j) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int i = -1;
  double a = 0.0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1] && i < 0; ++p)
    if (ac->values[p] != 0.0 && row_live(lp, ac->indices[p])) i = ac->indices[p], a = ac->values[p];
  // A nonlinear row is left as it is: its evaluation reads the column itself.
  if (i < 0 || row_nl(lp, i)) return 0;
  const double lb = is_int(pd, j) ? static_cast<double>(ilb(pd, j)) : pd->lb[j];
  if (!(lb > kShiftLower) || std::fabs(std::fabs(a) - 1.0) > pd->par.ztol ||
      std::fabs(pd->rhs[i] - a * lb) > std::fabs(pd->rhs[i]))
    return 0;
  const int r = move_mul_j(pd, j, lp, pd->ip, pd->rhs, pd->cost, lb, 1.0, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, &pd->prestate.stack);
  if (r == 3) return PRESOLVE_PASS_NOMEM;
  return r == 0 ? 1 : 0;
}

}  // namespace

int check_for_empty_and_singleton_cols(predata *pd, presize *ps, int allow_slack,
                                       int *slack_candidate, int prelevel) {
  lpdata *lp = pd->lp;
  *slack_candidate = 0;
  std::vector<int> list(static_cast<size_t>(lp->n) + 1);
  std::vector<int> dupwork(static_cast<size_t>(lp->n) + kDupRowSpare), duprows(lp->m),
      dupcols(lp->n);
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->lb[j] - pd->par.feastol > pd->ub[j]) return PRESOLVE_PASS_INFEASIBLE;
    if (pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
    int r = 0;
    if (pd->colcnt[j] == 0) {
      r = empty_column(pd, ps, j);
    } else if (pd->lb[j] == pd->ub[j]) {
      r = is_int(pd, j) ? remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "fixed")
                        : remove_fixe_cont(pd, &pd->prestate.stack, j, ps);
      r = r ? 1 : 3;
    } else if (pd->colcnt[j] == 1) {
      const int shifted = shift_singleton(pd, j);
      PRESOLVE_TRY(shifted);
      if (shifted > changed) changed = shifted;
      r = mip_column_pass_singleton(pd, &pd->prestate.stack, &pd->par, ps, allow_slack, j,
                                    (prelevel & kBitElim) ? 1 : 0, lp->n, list.data(),
                                    slack_candidate);
      if (r > 0 && r <= 2) r = 2;
    } else {
      // Duplicate two-term rows through the column.
      r = mip_check_j_dup_row2(pd, j, &pd->prestate.stack, &pd->par, ps, nullptr, nullptr,
                               dupwork.data(), static_cast<int>(dupwork.size()), duprows.data(),
                               dupcols.data());
      if (r > 0 && r <= 2) r = 2;
    }
    PRESOLVE_TRY(r);
    if (r > changed) changed = r;
  }
  return changed;
}
