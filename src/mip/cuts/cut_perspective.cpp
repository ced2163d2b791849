// Perspective cuts ("PERSPECTIVE").
//
// A perspective triple (x, t, z) of the model says t >= x^2 / (2z) with the
// continuous column x on only when the indicator z is. The function is
// convex in (x, z) for z > 0, so its tangent at the relaxation point
// (w, v) = (x_x, x_z), w x - v t - (w^2 / 2v) z <= 0, holds for every point
// that meets the triple, and cuts off the point when t is below the curve.
// Only triples whose indicator is fractional give a cut: at an integral
// indicator the curve is already met or the point is fine.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/tree/solution.h"
#include "mip/cuts/cut_point_families.h"
#include "model/model.h"
#include "model/side_records.h"

namespace {

constexpr double kLargeValue = 2147483646;

// Whether the indicator value v counts as fractional.
bool indicator_fractional(const search_view &sv, double v) {
  const double f = std::fabs(v) > kLargeValue ? 0.0 : std::fabs(v - std::trunc(v));
  const double d = std::fmin(f, 1 - f);
  return d > sv.int_tol && d / (std::fabs(v) + 1) > sv.rel_int_tol;
}

}  // namespace

int find_perspective_cuts(cut_ctx *ctx, int *counter, int limit, const double *x) {
  const search_view &sv = ctx->view;
  const ZQpersp_data *P = ctx->model ? ctx->model->persp_data : nullptr;
  if (!P || !P->x || !P->t || !P->z) return 0;
  const int n = sv.lp->n;
  int found = 0;
  for (int k = 0; k < P->count; ++k) {
    const int cx = P->x[k], ct = P->t[k], cz = P->z[k];
    if (cx < 0 || cx >= n || ct < 0 || ct >= n || cz < 0 || cz >= n) continue;
    const double v = x[cz], w = x[cx];
    if (!(v > 0) || !indicator_fractional(sv, v)) continue;
    const int ind[3] = {cx, ct, cz};
    const double val[3] = {w, -v, -(w * w) / (2 * v)};
    const int got = bnb_add_cut(const_cast<cut_ctx *>(ctx), limit, 1, 3, ind, val, sv.zero_tol,
                                0.0, counter, 0, nullptr, 0, "PERSPECTIVE");
    if (got == CUT_REFUSED) return found;
    if (got == CUT_FILED) found = 1;
  }
  return found;
}
