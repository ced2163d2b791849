// Dual fixing from singleton continuous columns. A continuous column j
// that lies in row i alone and has no upper bound can take up any rise of
// the row's activity (or any fall, by the sign of its coefficient) at the
// price c_j / a_ij per unit; an optimum therefore never pays more than that
// price for the row's activity, which bounds the row's dual value on one
// side (a missing lower bound bounds the other side). Rows start from the
// sign their sense allows. A column k whose reduced cost
// c_k - sum_i a_ik y_i keeps one sign beyond the tolerance over every
// dual value inside those bounds is fixed at the bound its cost favours:
// moving k away from it while the singleton columns absorb the change in
// each row keeps every row and lowers the cost strictly.
//
// Only continuous singleton columns price a row. An integer singleton can
// move by whole units only, so it cannot absorb an arbitrary change, and a
// price taken from it can fix a column that some optimum needs (min
// 1.5x + 2y, 2x + 3y >= 2 with both integer: the price 2/3 of y would send
// x to 0 although x = 1 is the only optimum). Semi-continuous and
// nonlinear columns and nonlinear rows take no part either. The columns
// being fixed may be integer: they move by their whole distance to the
// bound and the continuous columns take up the rest.
#include "mip/presolve/mip_dual_fixing_sing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kInf = 1e30;  // an open side of a dual interval

struct dual_box {
  double lo = -kInf, up = kInf;
};

bool sc_col(const lpdata *lp, int j) { return lp->colflags && (lp->colflags[j] & COLF_SEMICONT); }
bool open_lo(double v) { return v <= -kInf; }
bool open_up(double v) { return v >= kInf; }

// The sign range the row's sense leaves its dual value: L rows price at or
// below zero, G rows at or above, a free row has no dual, an equality or a
// nonlinear row may take any value.
dual_box sense_box(const lpdata *lp, int i) {
  if (row_nl(lp, i)) return {};
  switch (lp->rowtype[i]) {
    case LPD_ROW_LE: return {-kInf, 0.0};
    case LPD_ROW_GE: return {0.0, kInf};
    case LPD_ROW_EQ: return {};
    default: return {0.0, 0.0};
  }
}

// A column that prices or may be fixed: live, linear, not semi-continuous.
bool plain_col(const predata *pd, int j) {
  const lpdata *lp = pd->lp;
  if (pd->colcnt[j] < 0 || col_nl(lp, j) || sc_col(lp, j)) return false;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(lp, A->indices[p]) && row_nl(lp, A->indices[p]))
      return false;
  return true;
}

bool only_entry(const predata *pd, int j, int *r, double *a) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(pd->lp, A->indices[p])) {
      *r = A->indices[p], *a = A->values[p];
      return true;
    }
  return false;
}

// Narrows the dual boxes with the price of every continuous singleton
// column that is unbounded on a side: c - a y >= 0 without an upper bound,
// c - a y <= 0 without a lower bound.
void price_rows(const predata *pd, std::vector<dual_box> &box) {
  const lpdata *lp = pd->lp;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] != 1 || is_int(pd, j) || !plain_col(pd, j)) continue;
    int r = -1;
    double a = 0.0;
    if (!only_entry(pd, j, &r, &a)) continue;
    const double ratio = pd->cost[j] * lp->objsign / a;
    dual_box &b = box[r];
    // a > 0 and no upper bound, or a < 0 and no lower bound: y <= ratio.
    const bool caps_up = a > 0 ? !up_fin(pd, j) : !lo_fin(pd, j);
    const bool caps_lo = a > 0 ? !lo_fin(pd, j) : !up_fin(pd, j);
    if (caps_up) b.up = std::min(b.up, ratio);
    if (caps_lo) b.lo = std::max(b.lo, ratio);
  }
}

// False when some row's bounds cross by more than the tolerance: two
// unbounded singleton moves (or one and the row's slack) then make a ray
// of falling cost. Bounds that cross within it are closed on the upper one.
bool boxes_meet(std::vector<dual_box> &box, double tol) {
  for (dual_box &b : box) {
    if (b.lo <= b.up) continue;
    if (b.lo > b.up + (std::fabs(b.up) + 1.0) * tol) return false;
    b.lo = b.up;
  }
  return true;
}

// Range of the reduced cost of column j over the dual boxes; an open side
// is +-kInf.
dual_box reduced_cost_range(const predata *pd, int j, const std::vector<dual_box> &box) {
  const lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  const double c = pd->cost[j] * lp->objsign;
  dual_box d{c, c};
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const double a = A->values[p];
    const int i = A->indices[p];
    if (a == 0.0 || !row_live(lp, i)) continue;
    const dual_box &b = box[i];
    // Largest and smallest a * y over the box.
    const double ylo = a > 0 ? b.lo : b.up, yhi = a > 0 ? b.up : b.lo;
    if (open_lo(d.lo) || (a > 0 ? open_up(yhi) : open_lo(yhi))) d.lo = -kInf;
    else d.lo -= a * yhi;
    if (open_up(d.up) || (a > 0 ? open_lo(ylo) : open_up(ylo))) d.up = kInf;
    else d.up -= a * ylo;
  }
  return d;
}

struct fixing {
  int col;
  bool up;  // to the upper bound
};

}  // namespace

int dual_fixing_sing(predata *pd, presize *ps, double gap_tol) {
  lpdata *lp = pd->lp;
  if (!lp->acol || !lp->arow) return PRESOLVE_PASS_NONE;
  const double tol = std::min(pd->par.feastol, gap_tol);
  std::vector<dual_box> box(static_cast<size_t>(lp->m));
  for (int i = 0; i < lp->m; ++i) box[i] = sense_box(lp, i);
  price_rows(pd, box);
  if (!boxes_meet(box, tol)) return PRESOLVE_PASS_INFORUNB;
  // Every fixing is decided on the same boxes before any is made, so an
  // unbounded direction found late leaves the model as it was.
  std::vector<fixing> fix;
  for (int j = 0; j < lp->n; ++j) {
    if (!plain_col(pd, j)) continue;
    const dual_box d = reduced_cost_range(pd, j, box);
    if (!open_lo(d.lo) && d.lo > tol) {
      if (!lo_fin(pd, j)) return PRESOLVE_PASS_INFORUNB;
      fix.push_back({j, false});
    } else if (!open_up(d.up) && d.up < -tol) {
      if (!up_fin(pd, j)) return PRESOLVE_PASS_INFORUNB;
      fix.push_back({j, true});
    }
  }
  for (const fixing &f : fix) {
    const int j = f.col;
    if (f.up) set_lb(pd, j, pd->ub[j]);
    else set_ub(pd, j, pd->lb[j]);
    mip_mark_rows_j(pd, j);
    const int ok = is_int(pd, j) ? remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "dual sing")
                                 : remove_fixe_cont(pd, &pd->prestate.stack, j, ps);
    if (!ok) return PRESOLVE_PASS_NOMEM;
  }
  return fix.empty() ? PRESOLVE_PASS_NONE : PRESOLVE_PASS_CHANGED;
}
