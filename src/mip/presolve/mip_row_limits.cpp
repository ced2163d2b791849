// Row limits of a column for the rounded bound tightening: how far a column
// can move down (or up) before one of its inequality rows can be violated,
// every other column anywhere in its bounds. A down-lock row sets a down
// limit (every value at or above it satisfies the row), an up-lock row an
// up limit; a row's slack partner (a continuous singleton of the row) may
// move to its loosening bound and widen the limit when the objective pays
// for the move, at most one such paid move per call. Equality and free rows
// set no limit.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_round_bounds.h"

using namespace mipred;

namespace {

constexpr double kNoLimit = 1e30;
constexpr double kContInf = 1e28;  // a continuous bound at or beyond it is infinite here

// One side of a row's activity bounds: rhs minus the finite part, and the
// count of finite contributions.
struct side {
  double res;
  int nfin;
};

// Moves the slack partner s (coefficient g) of row i to the bound that
// loosens the row on side d (the minimum side of a G row, the maximum side
// of an L row). false when that bound is infinite.
bool loosen_by_partner(const predata *pd, int i, int s, double g, side &d) {
  const bool le = pd->lp->rowtype[i] == LPD_ROW_LE;
  // L row: g * s as small as possible; G row: as large as possible.
  const bool to_ub = le ? g < 0 : g > 0;
  const double chosen = to_ub ? pd->ub[s] : pd->lb[s];
  const double other = to_ub ? pd->lb[s] : pd->ub[s];
  if (!(std::fabs(chosen) < kContInf)) return false;
  if (std::fabs(other) < kContInf) d.res += g * other, --d.nfin;
  d.res -= g * chosen, ++d.nfin;
  return true;
}

// The limit row i (coefficient a of j) sets in direction up (false: down);
// false when the others are not all finite on the side the limit reads.
bool row_limit(const predata *pd, int i, int j, double a, bool up, const side &d, double *v) {
  const lpdata *lp = pd->lp;
  const bool fin = up ? rbt::hi_finite(pd, j) : rbt::lo_finite(pd, j);
  const double own = up ? rbt::hi(pd, j) : rbt::lo(pd, j);
  if (d.nfin - (fin ? 1 : 0) != lp->row_nnz[i] - 2) return false;
  *v = (d.res + (fin ? a * own : 0.0)) / a;
  return true;
}

// The side a limit of column j in row i reads: the maximum side of an L
// row, the minimum side of a G row.
side side_of(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_LE ? side{lp->row_maxres[i], lp->row_nmax[i]}
                                      : side{lp->row_minres[i], lp->row_nmin[i]};
}

// The extreme limit over the locks of j in direction up. Down: greatest of
// max(lb, limit) over the down-locks; up: least of min(ub, limit) over the
// up-locks.
double extreme_limit(rbt_ctx &c, int j, bool up, double h) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  const double own = up ? rbt::hi(pd, j) : rbt::lo(pd, j);
  double result = up ? kNoLimit : -kNoLimit;
  bool unlimited = false;
  int comps = 0;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
    const int i = ac->indices[p];
    const double a = ac->values[p];
    const int sense = lp->rowtype[i];
    if (a == 0.0 || !row_live(lp, i) || row_nl(lp, i)) continue;
    if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
    if (up ? sense * a <= 0 : sense * a >= 0) continue;
    rbt::fresh_row(pd, i);
    side d = side_of(lp, i);
    double g = 0.0;
    const int s = rbt::partner(c, i, j, &g);
    if (s >= 0) {
      const double H = a * lp->objsign * pd->cost[s] / g;
      const bool pays = up ? h <= H && (comps == 0 || H >= 0) : h >= H && (comps == 0 || H <= 0);
      if (pays) {
        ++comps;
        if (!loosen_by_partner(pd, i, s, g, d)) continue;
      }
    }
    double v = 0.0;
    if (!row_limit(pd, i, j, a, up, d, &v)) {
      if (!up) return kNoLimit;
      unlimited = true;
      continue;
    }
    result = up ? std::min(result, std::min(own, v)) : std::max(result, std::max(own, v));
  }
  return unlimited ? -kNoLimit : result;
}

}  // namespace

namespace rbt {

double find_max_ub_j(rbt_ctx &c, int j) { return extreme_limit(c, j, false, dir_cost(c.pd, j)); }
double find_min_lb_j(rbt_ctx &c, int j) { return extreme_limit(c, j, true, dir_cost(c.pd, j)); }
double find_max_ub_j(rbt_ctx &c, int j, double h) { return extreme_limit(c, j, false, h); }
double find_min_lb_j(rbt_ctx &c, int j, double h) { return extreme_limit(c, j, true, h); }

int mip_test_if_eq_row_free(predata *pd, int j, int i) {
  const lpdata *lp = pd->lp;
  const int sense = lp->rowtype[i];
  if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) return 0;
  if (!row_live(lp, i) || row_nl(lp, i)) return 0;
  fresh_row(pd, i);
  const double t = coef_in_row(pd, i, j);
  if (t == 0.0) return 0;
  side mn{lp->row_minres[i], lp->row_nmin[i]}, mx{lp->row_maxres[i], lp->row_nmax[i]};
  const bool lf = lo_finite(pd, j), uf = hi_finite(pd, j);
  const double l = lo(pd, j), u = hi(pd, j);
  // j's own terms out of both sides.
  if (t < 0 ? uf : lf) mn.res += t * (t < 0 ? u : l), --mn.nfin;
  if (t < 0 ? lf : uf) mx.res += t * (t < 0 ? l : u), --mx.nfin;
  const double p = mn.res / t, q = mx.res / t;
  const double uu = t > 0 ? p : q, w = t > 0 ? q : p;
  const double tol = std::max(pd->par.ztol, std::min(pd->par.feastol, 1e-8));
  const int nt = lp->row_nnz[i];
  const bool finite = sense == LPD_ROW_GE ? nt == mn.nfin + 2 && nt == mx.nfin + 1
                                          : nt == mx.nfin + 2 && nt == mn.nfin + 1;
  return finite && l <= w + tol && u >= uu - tol ? 1 : 0;
}

}  // namespace rbt
