// The row families tried on an aggregated row: the row slicing of the row
// as it stands (with the slacks of the path's inequality rows appended when
// slack tracking is on, which makes the row an equation that is also read
// the other way round), then the bound-substituted forms of the row in the
// first and the second pass, each sliced in turn; with the flow cover bit
// the lifted flow cover of the row (both ways for an equation). Every
// candidate competes for the pass's best-candidate record; nothing is
// filed here.
#include <cmath>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_agg.h"

int try_find_agg_cut(agg_env &E, int generators, int add_slacks, int covers) {
  const search_view &sv = E.ctx->view;
  const int n = sv.lp->n;
  for (int p = 0; p < E.nnz; ++p)
    if (std::fabs(E.coef[p]) <= sv.zero_tol) E.coef[p] = 0;
  int k = 0;
  for (int p = 0; p < E.nnz; ++p)
    if (E.coef[p] != 0) E.ridx[k] = E.idx[p], E.rval[k++] = E.coef[p];
  const int structural = k;
  if (add_slacks)
    for (int r : E.path)
      if (sv.lp->rowtype[r] != LPD_ROW_EQ && !(sv.lp->rowflags[r] & ROWF_EQLIKE) &&
          std::fabs(E.mult[r]) > sv.zero_tol)
        E.ridx[k] = n + r, E.rval[k++] = E.mult[r];
  const bool slacks = k > structural;
  const int cap = static_cast<int>(E.sdbl.size()) / 4;
  if (k == 0 || 2 * k >= cap) return 0;
  const bool flow = (E.cut_level & CUT_LEVEL_FLOW_COVER) && k <= E.flow.cap;
  const double eps = sv.cut_tol;
  // Whether the point is settled on the row depends on its columns alone,
  // not on the orientation or the coefficients, and the slicing leaves the
  // point and the bounds as they were: one test serves the flow covers of
  // both orientations and the bound-substituted forms below.
  int settled = -1;
  auto is_settled = [&] {
    if (settled < 0)
      settled = cut_row_settled(sv, E.cg, E.x, E.slack, k, E.ridx.data(), n, nullptr) ? 1 : 0;
    return settled == 1;
  };
  int cut_nnz = 0;
  if (generators) {
    agg_slice(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, slacks ? 1 : 0);
    // A settled point lies in the row's flow set: no flow cover cuts it.
    if (flow && covers && !is_settled())
      lgflow(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, eps, E.viol, E.best, 0, -1, &cut_nnz);
    if (slacks) agg_slice(E, -1, k, E.ridx.data(), E.rval.data(), E.rhs, 1);
    if (slacks && flow && !is_settled())
      lgflow(E, -1, k, E.ridx.data(), E.rval.data(), E.rhs, eps, E.viol, E.best, 0, -1, &cut_nnz);
  }
  if (4 * k > cap || !covers) return 0;
  // The bound-substituted forms of a row settled at the point are settled
  // too (their new terms are the row's literals): nothing to slice.
  if (is_settled()) return 1;
  // The second pass rewrites the same row again; when the first pass shows
  // it would end unusable or with nothing new, it is not run.
  int second = 1;
  agg_cover_with_bounds(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, 0, 0, &second);
  if (second) agg_cover_with_bounds(E, 1, k, E.ridx.data(), E.rval.data(), E.rhs, 1, 0);
  return 1;
}
