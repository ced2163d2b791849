// Bound tightening over blocks of continuous duplicate columns. Members
// of a block have the same column up to sign, so the model sees only their
// signed sum s: weight can move between them at a constant s, changing the
// cost by the difference of their costs per unit of s. When the rows force
// s up (or down), some optimum lets the cheapest members carry the forced
// units (the dearest give them up), and their bounds move accordingly.
// Integer blocks take the rows' limits rounded inwards (s is integral) and
// move their bounds by whole units. A block with a member that an earlier
// dual argument tied to one optimum (COLI_DUALEDGE) is left alone: the
// optimum chosen here could break that member's conflict edges.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_dup_groups.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Least margin of the tightening loops.
constexpr double kMinTol = 1e-5;
// A step whose hundredfold exceeds this ends a loop (a limit that large
// is no limit).
constexpr double kStepLimit = 1e8;

bool live(const predata *pd, int j) { return pd->colcnt[j] >= 0; }

struct limits {
  bool has_up = false, has_lo = false;
  double up = 0, lo = 0;  // limits of s the rows imply
};

// Limits of s from every live linear row of the pattern, with the members'
// own terms taken out of the row sums.
limits row_limits(predata *pd, const col_store &s, const std::vector<int> &block,
                  const std::vector<int> &sign) {
  lpdata *lp = pd->lp;
  const int ref = block[0];
  limits L;
  for (int p = s.beg[ref]; p < s.beg[ref + 1]; ++p) {
    const int r = s.row[p];
    const double E = s.val[p];
    if (!row_live(lp, r) || row_nl(lp, r)) continue;
    if (lp->rowflags[r] & ROWF_UNSAFE) refresh_row(pd, r);
    int nlo = lp->row_nmin[r], nup = lp->row_nmax[r];
    double rlo = lp->row_minres[r], rup = lp->row_maxres[r];
    for (size_t m = 0; m < block.size(); ++m) {
      const int j = block[m];
      const double a = E * sign[m];
      if (lo_fin(pd, j)) (a > 0 ? (rlo += a * pd->lb[j], --nlo) : (rup += a * pd->lb[j], --nup));
      if (up_fin(pd, j)) (a > 0 ? (rup += a * pd->ub[j], --nup) : (rlo += a * pd->ub[j], --nlo));
    }
    double U = rlo / E, Lo = rup / E;
    int cu = nlo, cl = nup;
    if (E < 0) std::swap(U, Lo), std::swap(cu, cl);
    const int rest = lp->row_nnz[r] - static_cast<int>(block.size());
    if (cu == rest && (!L.has_up || U < L.up)) L.up = U, L.has_up = true;
    if (cl == rest && (!L.has_lo || Lo > L.lo)) L.lo = Lo, L.has_lo = true;
  }
  return L;
}

struct block_ctx {
  predata *pd;
  presize *ps;
  std::vector<int> &block;
  std::vector<int> sign;
  double tol;
  bool integer;
  int changed = 0;
};

// The non-fixed member with the least (cheapest) or largest signed cost.
int pick(const block_ctx &c, bool cheapest) {
  int best = -1;
  double bc = 0;
  for (size_t m = 0; m < c.block.size(); ++m) {
    const int j = c.block[m];
    if (!live(c.pd, j) || c.pd->lb[j] == c.pd->ub[j]) continue;
    const double v = c.pd->lp->objsign * c.pd->cost[j] * c.sign[m];
    if (best < 0 || (cheapest ? v < bc : v > bc)) best = static_cast<int>(m), bc = v;
  }
  return best;
}

// Moves member m's bound by step in the direction that raises (up) or
// lowers s. False when the change is below the margin.
bool move_member(block_ctx &c, int m, double step, bool up) {
  predata *pd = c.pd;
  const int j = c.block[m];
  const bool lower = (c.sign[m] > 0) == up;  // the bound that moves
  const double old = lower ? pd->lb[j] : pd->ub[j];
  const double nv = lower ? old + step : old - step;
  if (!c.integer && std::fabs(nv - old) <= (std::fabs(old) + 1) * c.tol) return false;
  if (lower) set_lb(pd, j, nv);
  else set_ub(pd, j, nv);
  // An integer block reports a change only once a member is fixed: the
  // moved bounds alone do not call for another round of the pass.
  if (!c.integer || pd->lb[j] == pd->ub[j]) c.changed = 1;
  return true;
}

// Raises s from D to at least target through the cheapest members (up),
// or lowers it from E to at most target through the dearest.
void tighten(block_ctx &c, double from, double target, bool up) {
  double cur = from;
  for (;;) {
    const double gap = up ? target - cur : cur - target;
    if (gap <= (std::fabs(target) + 1) * c.tol) return;
    const int m = pick(c, up);
    if (m < 0) return;
    const int j = c.block[m];
    const double step = std::min(gap, c.pd->ub[j] - c.pd->lb[j]);
    if (100 * step > kStepLimit || !move_member(c, m, step, up)) return;
    cur += up ? step : -step;
  }
}

// Least (lo) or largest value of s from the members' bounds.
double s_bound(const block_ctx &c, bool lo) {
  double v = 0;
  for (size_t m = 0; m < c.block.size(); ++m) {
    const int j = c.block[m];
    const bool take_lb = (c.sign[m] > 0) == lo;
    if (take_lb ? !lo_fin(c.pd, j) : !up_fin(c.pd, j)) return lo ? -PRESOLVE_INF : PRESOLVE_INF;
    v += c.sign[m] * (take_lb ? c.pd->lb[j] : c.pd->ub[j]);
  }
  return v;
}

// Removes the fixed members; 1 or 3.
int drop_fixed(block_ctx &c) {
  predata *pd = c.pd;
  for (int j : c.block) {
    if (!live(pd, j) || pd->lb[j] != pd->ub[j]) continue;
    mip_mark_rows_j(pd, j);
    const int ok = c.integer ? remove_fixe_int(pd, &pd->prestate.stack, j, c.ps, 1, "dup one")
                             : remove_fixe_cont(pd, &pd->prestate.stack, j, c.ps);
    if (!ok) return PRESOLVE_PASS_NOMEM;
  }
  std::erase_if(c.block, [pd](int j) { return !live(pd, j); });
  return 1;
}

}  // namespace

namespace {

// Both kinds of block: the rows' limits of s, rounded inwards for an
// integer block, pushed through the cheapest and the dearest members.
int sub_one(predata *pd, presize *ps, const col_store &s, std::vector<int> &block,
            bool integer) {
  if (block.size() < 2) return 0;
  for (int j : block)
    if (col_dual_marked(pd, j)) return 0;
  block_ctx c{pd, ps, block, {}, std::max(kMinTol, pd->par.feastol), integer};
  c.sign.reserve(block.size());
  for (int j : block) c.sign.push_back(s.first(j) * s.first(block[0]) > 0 ? 1 : -1);
  const limits L = row_limits(pd, s, block, c.sign);
  const double itol = pd->par.inttol;
  if (L.has_lo) {
    const double t = integer ? std::ceil(L.lo - itol) : L.lo;
    const double D = s_bound(c, true);
    if (D > -PRESOLVE_INF_TEST) tighten(c, D, t, true);
  }
  if (L.has_up) {
    const double o = integer ? std::floor(L.up + itol) : L.up;
    const double E = s_bound(c, false);
    if (E < PRESOLVE_INF_TEST) tighten(c, E, o, false);
  }
  if (!c.changed) return 0;
  return drop_fixed(c);
}

}  // namespace

int dup_sub_one_cont(predata *pd, presize *ps, const col_store &s, std::vector<int> &block) {
  return sub_one(pd, ps, s, block, false);
}

int dup_sub_one_int(predata *pd, presize *ps, const col_store &s, std::vector<int> &block) {
  return sub_one(pd, ps, s, block, true);
}
