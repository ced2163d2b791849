// Monotone-column rounding: when every column whose bounds differ is
// monotone (class 3 or 4), list rounding over all of them gives a point at
// once. Columns start at their safe bound; a zero-cost column stays a
// candidate and is moved toward its other bound as far as the rows allow;
// columns with an infinite safe bound take the value nearest zero the rows
// allow and are candidates too.
#include <algorithm>

#include "mip/data/lpdata.h"
#include "mip/preround/preround.h"

namespace {

constexpr double kInf = 1e28;  // bounds at or beyond this are infinite

}  // namespace

scheme_end round_monotone(round_ctx &c, double *obj) {
  std::fill(c.colmark, c.colmark + c.n, 0);
  std::copy(c.rhs, c.rhs + c.m, c.resid);
  *obj = c.lp->objconst;
  int ndef = 0;
  const double zt = c.tol.ztol;
  for (int j = 0; j < c.n; ++j) {
    const double sc = c.s * c.cost[j];
    double v;
    if (c.lb[j] == c.ub[j]) {
      c.colmark[j] = -2, v = c.lb[j];
    } else if (round_col_class(c.lp, j) == 3) {
      if (c.lb[j] <= -kInf) {
        if (sc > zt) return scheme_end::none;  // the cost pulls it to minus infinity
        c.collist[ndef++] = j, c.x[j] = 0.0;
        continue;
      }
      v = round_is_int(c, j) ? round_int_lb(c, j) : c.lb[j];
      if (sc > zt) c.colmark[j] = -2;
    } else {
      if (c.ub[j] >= kInf) {
        if (sc < -zt) return scheme_end::none;
        c.collist[ndef++] = j, c.x[j] = 0.0;
        continue;
      }
      v = round_is_int(c, j) ? round_int_ub(c, j) : c.ub[j];
      if (sc < -zt) c.colmark[j] = -2;
    }
    c.x[j] = 0.0;
    round_move(c, j, v, obj);
  }
  round_place_deferred(c, ndef, obj);
  std::vector<round_cand> recs;
  for (int j = 0; j < c.n; ++j)
    if (c.colmark[j] == 0) recs.push_back({j, 0, 0.0});
  return round_candidates(c, recs, obj) ? scheme_end::install : scheme_end::zero_gate;
}
