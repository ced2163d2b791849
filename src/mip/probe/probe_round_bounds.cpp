// The two-column rule run after a probe moved a bound of column j: j has
// exactly one inequality row pushing against the probe's direction, that
// row has two columns (and its slack), and j's objective pulls j that way.
// From j's bound one step past the probe, the row gives a bound V of the
// other column v: at every optimal point of the probe's side v lies past V
// (else one more unit of j would fit and pay). The rule moves v's bound to
// V (an integer v one step past an integral V at its bound, else to V
// rounded inward). The tests are the same for both cases and both signs of
// v's coefficient, and a bound is only ever tightened: a rounded V on the
// loose side of v's current bound changes nothing.
#include <algorithm>
#include <cmath>

#include "mip/probe/probe_internal.h"

using namespace probe;

namespace {

constexpr double MOVE_TOL = 1e-5;    // margin of the move tests
constexpr double CONT_RANGE = 1000;  // continuous partners are moved only while |V| is below it

struct two_col {
  int row = -1;       // the row R
  int v = -1;         // the other column
  double m = 0, w = 0, rhs = 0;
  int type = 0;
};

// Up-rounding and down-rounding of V to the integers the rule may take.
double round_up_v(double V, double t) {
  const double f = std::floor(V);
  if (V == f) return V + 1;
  return V - t <= f ? f : f + 1;
}
double round_down_v(double V, double t) {
  const double f = std::floor(V);
  if (V == f) return V - 1;
  return V + t > f + 1 ? f + 1 : f;
}

// Finds R; false when the rule does not apply.
bool find_row(bnbdata *b, int j, int mode, two_col *out) {
  const lpdata &lp = b->lp;
  const colview col = column(lp, j);
  int nup = 0, ndown = 0, up_row = -1, down_row = -1;
  double up_a = 0, down_a = 0;
  for (int t = 0; t < col.len; ++t) {
    const int i = col.idx[t];
    const double a = col.val[t];
    if ((lp.rowflags[i] & ROWF_REMOVED) || a == 0.0 || lp.rowtype[i] == LPD_ROW_FREE) continue;
    if ((lp.rowflags[i] & ROWF_NONLINEAR) || lp.rowtype[i] == LPD_ROW_EQ) return false;
    if (a * lp.rowtype[i] > 0) ++nup, up_row = i, up_a = a;
    else ++ndown, down_row = i, down_a = a;
  }
  const double e = (b->lp.objsign < 0 ? -1.0 : 1.0) * b->model->cost[j];
  const double t2 = 1e-10;
  int R = -1;
  double aj = 0;
  if (nup == 1 && ndown >= 1 && e < -t2 && mode != 0) R = up_row, aj = up_a;
  else if (ndown == 1 && nup >= 1 && e > t2 && mode == 0) R = down_row, aj = down_a;
  if (R < 0 || lp.row_nnz[R] != 3) return false;
  const colview r = row(lp, R);
  int v = -1;
  double av = 0;
  for (int q = 0; q < r.len; ++q)
    if (r.idx[q] != j && r.val[q] != 0.0) v = r.idx[q], av = r.val[q];
  if (v < 0) return false;
  const int ty = lp.rowtype[R];
  *out = {R, v, ty * aj, ty * av, b->rhs[R], ty};
  return true;
}

// Integer partner: 1 moved, -1 crossing, 0 none.
int move_int(bnbdata *b, int kv, bool raise, double V, bool one_step, double ti) {
  ipdata &ip = b->ip;
  const int lv = ip.ilb[kv], uv = ip.iub[kv];
  if (raise) {
    int nv;
    if (one_step) {
      if (lv == uv) return -1;
      nv = lv + 1;
    } else {
      const double r = round_up_v(V, ti);
      if (r > uv) return -1;
      nv = static_cast<int>(r);
    }
    if (nv <= lv) return 0;
    set_ilb(b, kv, nv);
    return 1;
  }
  int nv;
  if (one_step) {
    if (uv == lv) return -1;
    nv = uv - 1;
  } else {
    const double r = round_down_v(V, ti);
    if (r < lv) return -1;
    nv = static_cast<int>(r);
  }
  if (nv >= uv) return 0;
  set_iub(b, kv, nv);
  return 1;
}

int move_cont(bnbdata *b, int v, bool raise, double V, double *clb, double *lo, double *hi) {
  const double tz = 1e-7;
  if (!clb) return 0;
  if (raise) {
    if (!(V > -CONT_RANGE)) return 0;
    if (V > hi[v] + (std::fabs(hi[v]) + 1) * tz) return -1;
    const double nl = std::min(hi[v], V);
    if (nl <= lo[v]) return 0;
    lpdata_update_row_lp_lbound(&b->lp, v, lo[v], nl);
    lo[v] = nl;
    return 1;
  }
  if (!(V < CONT_RANGE)) return 0;
  if (V < lo[v] - (std::fabs(lo[v]) + 1) * tz) return -1;
  const double nh = std::max(lo[v], V);
  if (nh >= hi[v]) return 0;
  lpdata_update_row_lp_ubound(&b->lp, v, hi[v], nh);
  hi[v] = nh;
  return 1;
}

}  // namespace

int check_im_round_bounds(int j, int mode, bnbdata *bnb, double *clb, double *unused, double *lo,
                          double *hi) {
  (void)unused;
  const int kj = ipos(bnb, j);
  if (kj < 0) return 0;
  two_col r;
  if (!find_row(bnb, j, mode, &r)) return 0;
  const ipdata &ip = bnb->ip;
  const bool caseA = mode != 0;
  const double Uj = ip.iub[kj], Lj = ip.ilb[kj];
  if ((caseA && Uj >= IUP) || (!caseA && Lj <= ILO)) return 0;
  // one more unit of j (one less in case B) must be within j's own bounds
  if (caseA ? !(Uj + 1 <= bnb->ub[j]) : !(Lj - 1 >= bnb->lb[j])) return 0;
  const double tb = r.type * r.rhs;
  const double V = caseA ? (tb - r.m * (Uj + 1)) / r.w : (tb - r.m * (Lj - 1)) / r.w;
  const double t2 = 1e-10, ti = std::max(1e-4, bnb->inttol);
  const int kv = ipos(bnb, r.v);
  const bool raise = r.w > 0;
  if (kv >= 0) {
    // v > V (w > 0) or v < V (w < 0) at every optimal point of the side:
    // one step past an integral V at the bound, else V rounded inward
    const double bound = raise ? ip.ilb[kv] : ip.iub[kv];
    if (std::fabs(bound - V) < t2) return move_int(bnb, kv, raise, V, true, ti);
    if (raise ? V > bound + MOVE_TOL : V < bound - MOVE_TOL)
      return move_int(bnb, kv, raise, V, false, ti);
    return 0;
  }
  if (!clb || !lo || !hi) return 0;
  if (raise ? !(V > lo[r.v] + MOVE_TOL) : !(V < hi[r.v] - MOVE_TOL)) return 0;
  return move_cont(bnb, r.v, raise, V, clb, lo, hi);
}
