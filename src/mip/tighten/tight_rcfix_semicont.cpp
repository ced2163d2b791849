// Semi-continuous links in the root reduced-cost fixing.
//
// A link x >= (b1 / -a1) y (its lower row) whose root dual is d holds x at
// that level when y is on: every unit of slack costs |d|, so an improving
// point keeps the slack below gap / (|d| f) and x below (b1 + gap / (|d| f)) / -a1.
// The same levels round the range cuts of integer semi-continuous columns:
// such a column is 0 or at least its level, so a range that ends below the
// level ends at 0.
#include <algorithm>
#include <cmath>

#include "mip/tighten/tight_internal.h"

using namespace tight;

namespace tight {

int sc_cap_pass(bnbdata *b, const rc_setting &r) {
  const SClist &sc = b->sclist;
  if (!b->root_row_dual || sc.count <= 0 || !sc.entries || !(r.f > 0)) return 0;
  int changed = 0;
  for (int e = 0; e < sc.count; ++e) {
    const SClink &l = sc.entries[e];
    const int x = l.xcol, r1 = l.lrow;
    if (r1 < 0 || x < 0 || b->lb[x] == b->ub[x] || ipos(b, x) >= 0) continue;
    const double dual = std::fabs(double(b->root_row_dual[r1]));
    if (!(dual > 0.001)) continue;
    int y = -1, other = -1;
    double b1 = 0, a1 = 0, rest = 0;
    if (!get_sb_row(r1, b, &y, &other, &b1, &a1, &rest)) continue;
    if (y != l.ycol || other != x || !(b1 > 0) || !(a1 < 0) || std::fabs(rest) > b->zero_tol) continue;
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
