// Semi-continuous links in the root reduced-cost fixing.
//
// A link x >= (b1 / -a1) y (its lower row) whose root dual is d holds x at
// that level when y is on: every unit of slack costs |d|, so an improving
// point keeps the slack below gap / (|d| f) and x below (b1 + gap / (|d| f)) / -a1.
// The upper link x <= (-b / a) y with root dual d raises the level the same
// way: with y on, every unit x stays below its bound costs |d|, so an
// improving point has x >= (-b - gap / (|d| f)) / a, and when that beats the
// level, y's coefficient in the lower link is raised to match.
// The same levels round the range cuts of integer semi-continuous columns:
// such a column is 0 or at least its level, so a range that ends below the
// level ends at 0.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace tight {

}  // namespace tight

namespace {

constexpr double DUAL_MIN = 0.001;    // a link row's dual must exceed this to count
constexpr double LEVEL_STEP = 0.001;  // a level must rise by more than this
constexpr double BIG_LEVEL = 1e8;     // integer levels beyond are not rounded

// Raises the level of link l through its upper row; 1 when y's coefficient
// in the lower row changed.
int raise_level(bnbdata *b, const tight::rc_setting &r, SClink &l) {
  const int x = l.xcol, r1 = l.lrow, r2 = l.urow;
  if (r2 < 0 || !tight_coef_edits_allowed(b)) return 0;
  const double d2 = std::fabs(double(b->root_row_dual[r2]));
  if (!(d2 > DUAL_MIN)) return 0;
  int y = -1, other = -1;
  double bb = 0, a = 0, rest = 0;
  if (!get_sb_row(r2, b, &y, &other, &bb, &a, &rest)) return 0;
  if (y != l.ycol || other != x || !(bb < 0) || !(a > 0) || std::fabs(rest) > b->zero_tol) return 0;
  double L = (-bb - r.gap / (d2 * r.f)) / a;
  if (tight::ipos(b, x) >= 0 && L > LEVEL_STEP && L < BIG_LEVEL) {
    const double t = std::trunc(L + LEVEL_STEP);
    L = t < L ? t + 1 : t;
  }
  if (!(L > l.ratio + LEVEL_STEP)) return 0;
  double b1 = 0, a1 = 0, rest1 = 0;
  int y1 = -1, x1 = -1;
  if (!get_sb_row(r1, b, &y1, &x1, &b1, &a1, &rest1)) return 0;
  if (y1 != y || x1 != x || !(b1 > 0) || !(a1 < 0) || !(std::fabs(rest1) < b->zero_tol)) return 0;
  const double M = -a1 * L;
  if (!(M > b1 + (std::fabs(b1) + 1) * LEVEL_STEP)) return 0;
  const double v = b->lp.rowtype[r1] == LPD_ROW_GE ? -M : M;
  if (!tight_keeps_integral(b, r1, v, 0) || bnb_ZQmodifyAij(b, r1, y, v)) return 0;
  tight_clear_row_duals(b, r1);
  b->lp.rowflags[r1] |= ROWF_UNSAFE;
  l.ratio = L;
  if (tight_state *t = tight_get(b)) ++t->coef_changed;
  return 1;
}

}  // namespace

namespace tight {

int sc_cap_pass(bnbdata *b, const rc_setting &r, int *coefs) {
  SClist &sc = b->sclist;
  if (!b->root_row_dual || sc.count <= 0 || !sc.entries || !(r.f > 0)) return 0;
  int changed = 0;
  for (int e = 0; e < sc.count; ++e) {
    SClink &l = sc.entries[e];
    const int x = l.xcol, r1 = l.lrow;
    if (r1 < 0 || x < 0 || b->lb[x] == b->ub[x]) continue;
    if (coefs) *coefs += raise_level(b, r, l);
    if (ipos(b, x) >= 0) continue;
    const double dual = std::fabs(double(b->root_row_dual[r1]));
    if (!(dual > 0.001)) continue;
    int y = -1, other = -1;
    double b1 = 0, a1 = 0, rest = 0;
    if (!get_sb_row(r1, b, &y, &other, &b1, &a1, &rest)) continue;
    if (y != l.ycol || other != x || !(b1 > 0) || !(a1 < 0) || std::fabs(rest) > b->zero_tol)
      continue;
    double M = (b1 + r.gap / (dual * r.f)) / -a1;
    if (!(M < b->ub[x] - (std::fabs(M) + 1) * 0.001)) continue;
    if (b->lp.colflags[x] & COLF_IMPLINT) M = M < 0 ? std::floor(M) : std::floor(M + b->inttol);
    if (M < b->lb[x] || std::fabs(M) >= 1e8) continue;
    lpdata_update_row_lp_ubound(&b->lp, x, b->ub[x], M);
    b->ub[x] = M;
    model_upper(b, x, M);
    ++changed;
  }
  return changed;
}

bool level_adjust_range(const bnbdata *b, int j, bool at_up, int wlb, bool tree, int *nl, int *nu) {
  const tight_state *t = tight_get(const_cast<bnbdata *>(b));
  if (!t || !t->sc_level) return false;
  const double level = t->sc_level[j];
  if (at_up) {
    // a positive lower bound means the binary is on, so x reaches its level
    const bool positive = tree ? *nl > std::max(0.5, wlb + 0.5) : *nl > 0;
    if (!positive || !(level > *nl) || level >= IUP) return false;
    *nl = static_cast<int>(std::trunc(level + 1e-5));
    return true;
  }
  // an upper bound below the level leaves the binary off
  const bool below = *nu > 0 && *nu < level && (!tree || *nu > wlb + 0.5);
  if (!below) return false;
  *nu = tree ? std::max(0, wlb) : 0;
  return true;
}

void sc_adjust_range(const bnbdata *b, int j, int lb, int *nl, int *nu) {
  const SClist &sc = b->sclist;
  if (sc.count <= 0 || !sc.colpos || !(b->lp.colflags[j] & COLF_SEMICONT)) return;
  const int e = sc.colpos[j] - 1;
  if (e < 0 || e >= sc.count) return;
  const double v = sc.entries[e].ratio;
  if (*nl > lb && *nl > 0 && *nl < v) *nl = std::max(*nl, static_cast<int>(std::trunc(v + 1e-5)));
  if (*nu >= 1 && v - 1e-5 > *nu) *nu = 0;
}

}  // namespace tight
