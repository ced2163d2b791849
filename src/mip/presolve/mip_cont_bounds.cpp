// Implied bounds of the continuous columns in the simple stage of the MIP
// presolve (the continuous part of the cheap bound-tightening variant).
// A continuous column whose implied bounds meet is fixed and removed, one
// whose implied bounds cross proves the model infeasible. Other implied
// bounds are kept only where they matter to the integer structure: for a
// column in a variable-bound or link row a moderate implied bound replaces
// an infinite or much looser one. Everything else keeps its bounds, so
// the relaxation gains no artificial degenerate bounds.
// The cheap variant itself (bound_tighing_only_new), which the simple
// stage runs between its full runs, puts the integer sweep in front of
// that continuous part in each round, removes the columns either part
// fixes with the singleton-row check of their rows, and ends with the
// rounded bound tightening.
#include "mip/presolve/mip_cont_bounds.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_tighten.h"
#include "mip/presolve/mip_bound_drivers.h"
#include "mip/presolve/mip_round_bounds.h"

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"
#include "model/model.h"

using namespace mipred;

namespace {

constexpr int kMaxRounds = 11;
constexpr double kModerateUp = 1e5;    // an implied upper bound kept for an infinite one
constexpr double kModerateLow = -1e8;  // an implied lower bound kept for an infinite one

// Fixes continuous column j at v and removes it. 1, or 3 on a failed push.
int fix_cont(predata *pd, presize *ps, int j, double v) {
  if (v > pd->ub[j])
    set_ub(pd, j, v), set_lb(pd, j, v);
  else
    set_lb(pd, j, v), set_ub(pd, j, v);
  mip_mark_rows_j(pd, j);
  return remove_fixe_cont(pd, &pd->prestate.stack, j, ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

// One continuous column: -1 infeasible, 0 nothing, 1 changed, 3 push failed.
int one_column(predata *pd, presize *ps, int j) {
  const double l = pd->lb[j], u = pd->ub[j], ft = pd->par.feastol, zt = pd->par.ztol;
  if (u - l <= zt) return fix_cont(pd, ps, j, l);
  int haslb = 0, hasub = 0, link = 0, onlycont = 0;
  double L = l, U = u;
  mip_find_imply_bounds_cont(pd, j, 0, &haslb, &hasub, &L, PRESOLVE_INF, &U, &link, &onlycont);
  L = std::max(L, l), U = std::min(U, u);
  if (L > -LPD_INF_TEST && U < LPD_INF_TEST) {
    if (L > U + ft * (std::fabs(U) + 1)) return PRESOLVE_PASS_INFEASIBLE;
    if (std::fabs(U - L) < zt * (std::fabs(U) + 1))
      return fix_cont(pd, ps, j, std::min(u, std::max(l, (U + L) / 2)));
  }
  if (!link) return 0;
  const double f = std::max(ft, 1e-5);
  int changed = 0;
  const bool ufin = u<LPD_INF_TEST, lfin = l> - LPD_INF_TEST;
  if (hasub &&
      ((ufin && U < u - (std::fabs(u) + 1) * f && U > 100 * ft) || (!ufin && U < kModerateUp))) {
    set_ub(pd, j, U);
    changed = pd->lb[j] >= 0 ? 1 : 0;
    mip_mark_rows_j(pd, j);
  }
  if (haslb && ((lfin && L > l + (std::fabs(l) + 1) * f) || (!lfin && L > kModerateLow))) {
    set_lb(pd, j, L);
    mip_mark_rows_j(pd, j);
  }
  return changed;
}

}  // namespace

namespace {

// The singleton-row check over the rows of every listed column that is
// removed; the list grows with the columns those checks remove.
constexpr int kRecheckMaxLen = 20;
int recheck_removed(predata *pd, presize *ps, std::vector<int> &list, int count) {
  const lmat *a = pd->lp->acol;
  const int n = pd->lp->n;
  list.resize(static_cast<size_t>(count) + n + 1);
  std::vector<int> scratch(2 * static_cast<size_t>(n) + pd->lp->m + 2);
  int changed = 0;
  for (int k = 0; k < count; ++k) {
    // A call appends at most one entry per present column.
    if (static_cast<int>(list.size()) - count < n + 1)
      list.resize(static_cast<size_t>(count) + n + 1);
    const int j = list[k];
    if (pd->colcnt[j] >= 0) continue;
    const int b = a->starts[j], len = a->starts[j + 1] - b;
    const int r = check_sing_rows(pd, &pd->prestate.stack, &pd->par, ps, -1, len,
                                  a->indices + b, a->values + b, nullptr, nullptr, &count,
                                  list.data(), scratch.data(), static_cast<int>(scratch.size()),
                                  0, kRecheckMaxLen, 0);
    if (presolve_stops(r)) return r;
    changed |= r ? 1 : 0;
  }
  return changed;
}

// One pass of the continuous columns' implied bounds: columns whose tighter
// bound the last full run gave back (st's marks) wait for its next run, and
// the columns the pass removes go to *removed when asked. A stop status, or 1
// when a bound moved.
int cont_pass(predata *pd, presize *ps, const bt_state *st, std::vector<int> *removed) {
  const lpdata *lp = pd->lp;
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] <= 0 || is_int(pd, j) || col_nl(lp, j)) continue;
    if (st && static_cast<size_t>(j) < st->newbnd.size() && st->newbnd[j]) continue;
    const int r = one_column(pd, ps, j);
    PRESOLVE_TRY(r);
    changed |= r;
    if (removed && pd->colcnt[j] < 0) removed->push_back(j);
  }
  return changed;
}

// The integer part of a round: the rounded implied bounds of the integer
// columns; a column whose integer bounds met here is removed. -1 infeasible,
// 3 a push failed, else 1 when a bound moved.
int only_new_ints(predata *pd, presize *ps, std::vector<double> &work) {
  lpdata *lp = pd->lp;
  ipdata *ip = pd->ip;
  if (ps->nint == 0 || ip->nint == 0 || !ip->intlist) return 0;
  if (work.size() < 2 * static_cast<size_t>(lp->n) + lp->m + 2)
    work.resize(2 * static_cast<size_t>(lp->n) + lp->m + 2);
  std::vector<char> met(static_cast<size_t>(ip->nint));
  for (int t = 0; t < ip->nint; ++t) met[t] = ip->ilb[t] == ip->iub[t];
  const int r = lpdata_ip_tighing(lp, ps->model, ip->nint, 0, ip->intlist, pd->par.inttol, -1e30,
                                  1e30, ip->intmap, ip->ilb, ip->iub, pd->rhs, pd->lb, pd->ub,
                                  work.data(), pd->colcnt, nullptr, nullptr, 1, 0);
  if (r < 0) return PRESOLVE_PASS_INFEASIBLE;
  if (r == 0) return 0;
  std::vector<int> fixed;
  for (int t = 0; t < ip->nint; ++t) {
    const int j = ip->intlist[t];
    if (pd->colcnt[j] < 0 || col_nl(lp, j) || met[t] || ip->ilb[t] != ip->iub[t]) continue;
    fixed.push_back(j);
  }
  for (int j : fixed) {
    mip_mark_rows_j(pd, j);
    if (!remove_fixe_int(pd, &pd->prestate.stack, j, ps, 1, "bounds new"))
      return PRESOLVE_PASS_NOMEM;
  }
  if (!fixed.empty()) PRESOLVE_TRY(recheck_removed(pd, ps, fixed, static_cast<int>(fixed.size())));
  return 1;
}

}  // namespace

int bound_tighing_only_new(predata *pd, presize *ps, std::vector<double> &work,
                           const bt_state *st) {
  int any = 0, ints_moved = 0, last = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    int changed = 0;
    int r = 0;
    PRESOLVE_TRY(r = only_new_ints(pd, ps, work));
    ints_moved |= r;
    changed |= r;
    if (ps->nint < ps->nvars) {
      std::vector<int> removed;
      PRESOLVE_TRY(r = cont_pass(pd, ps, st, &removed));
      changed |= r;
      if (!removed.empty())
        PRESOLVE_TRY(r = recheck_removed(pd, ps, removed, static_cast<int>(removed.size())));
    }
    last = changed;
    if (!changed) break;
    any = 1;
  }
  // The rounded tightening after a round that moved something, up to three
  // sweeps alternating direction until one changes nothing.
  if (ints_moved || last) {
    for (int pass = 0; pass < 3; ++pass) {
      int r = 0;
      PRESOLVE_TRY(r = round_bound_tighing(pd, ps, nullptr, nullptr, pass % 2));
      if (!r) break;
      any = 1;
    }
  }
  return any;
}

int mip_cont_implied_bounds(predata *pd, presize *ps) {
  if (ps->nint >= ps->nvars) return 0;
  int any = 0;
  for (int round = 0; round < kMaxRounds; ++round) {
    int changed = 0;
    PRESOLVE_TRY(changed = cont_pass(pd, ps, nullptr, nullptr));
    if (!changed) break;
    any = 1;
  }
  return any;
}
