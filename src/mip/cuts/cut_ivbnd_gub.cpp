// The GUB-with-continuous rule of the root's implied variable-bound set-up.
//
// A mixed row whose activity can only just reach its right-hand side pins
// every term to its extreme once one binary takes the value that uses up
// the room: in sum a_j x_j <= b with b - (least activity) equal to a_y for
// a binary y with a_y > 0, y = 1 leaves every other term at its least
// contribution, so each column starting at 0 with a positive coefficient is
// 0 then (x <= u (1 - y)); the greatest activity of a >= row gives the
// mirror image. The rule runs on rows of classes 8, 9, 21 and on equality
// rows of class 20 with at least two binaries, at the root only (the
// activity is that of the root's bounds). The activities are summed here
// over the current bounds, so they are never stale.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_ivbnd_impl.h"

namespace ivbnd {

namespace {

// Least and greatest activity of the row's unfixed terms and whether each
// is finite.
struct activity {
  double lo = 0, hi = 0;
  bool lo_finite = true, hi_finite = true;
};

activity row_activity(const setup &S, const row_terms &r) {
  const lmat *ar = S.sv->lp->arow;
  activity A;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    const double a = ar->values[p], l = S.cg->col_lb[j], u = S.cg->col_ub[j];
    const double at_lo = a > 0 ? l : u, at_hi = a > 0 ? u : l;
    if (std::fabs(at_lo) >= kInf28) A.lo_finite = false;
    else A.lo += a * at_lo;
    if (std::fabs(at_hi) >= kInf28) A.hi_finite = false;
    else A.hi += a * at_hi;
  }
  return A;
}

// Best literal per side of the collection: the first with the least value.
struct pick {
  int code = 0;      // literal code, 0 none
  double value = 2;  // its value at the point
  void offer(int c, double v) {
    if (code == 0 || v < value) code = c, value = v;
  }
};

}  // namespace

void rule_gub_continuous(setup &S, const row_terms &r, bool eq) {
  const search_view &sv = *S.sv;
  const lmat *ar = sv.lp->arow;
  cutgenar *cg = S.cg;
  const int type = sv.lp->rowtype[r.i];
  const activity A = row_activity(S, r);
  const bool use_min = A.lo_finite && (eq || type == LPD_ROW_LE);
  const bool use_max = A.hi_finite && (eq || type == LPD_ROW_GE);
  if (!use_min && !use_max) return;
  const double zt = sv.zero_tol, smin = r.b - A.lo, smax = r.b - A.hi;
  pick by_sign[2];  // [0] sign +1 (least activity), [1] sign -1 (greatest)
  bool any = false;
  for (int p = r.first; p < r.end; ++p) {
    const int y = ar->indices[p];
    if (!unfixed(S, y) || !binary(S, y)) continue;
    const double a = ar->values[p];
    bool got = false;
    if (use_min) {
      if (a > 0 && std::fabs(a - smin) < zt) {
        by_sign[0].offer(S.n + y + 1, 1.0 - S.x[y]), cg->row_switch[r.i] = -(y + 1), got = true;
      } else if (a < 0 && std::fabs(smin) < zt) {
        by_sign[0].offer(y + 1, S.x[y]), cg->row_switch[r.i] = y + 1, got = true;
      }
    }
    if (!got && !any && use_max) {
      if (a < 0 && std::fabs(smax - a) < zt) {
        by_sign[1].offer(S.n + y + 1, 1.0 - S.x[y]), cg->row_switch[r.i] = -(y + 1), got = true;
      } else if (a > 0 && std::fabs(smax) < zt) {
        by_sign[1].offer(y + 1, S.x[y]), cg->row_switch[r.i] = y + 1, got = true;
      }
    }
    any = any || got;
  }
  if (!any) return;
  for (int p = r.first; p < r.end; ++p) {
    const int c = ar->indices[p];
    if (!unfixed(S, c) || binary(S, c) || !(cg->col_ub[c] < kBig) || cg->col_lb[c] != 0) continue;
    const pick &L = by_sign[ar->values[p] > 0 ? 0 : 1];
    if (L.code == 0) continue;
    if (cg->ivub_link[c] > 0) {
      const int l = cg->ivub_link[c];
      const double have = (cg->col_flags[c] & 2) && cg->ivub_coef
                              ? cg->ivub_coef[c] * S.x[l - 1] / std::fmin(cg->col_ub[c], kBig)
                              : literal_value(S, l);
      if (!(L.value < have)) continue;
    }
    cg->ivub_link[c] = L.code;
    cg->ivub_src27[c] = 0;
    cg->col_flags[c] &= static_cast<unsigned char>(~2);
    if (cg->ivub_coef) cg->ivub_coef[c] = 0;
  }
}

}  // namespace ivbnd
