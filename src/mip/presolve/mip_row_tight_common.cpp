// The shifted reading of a row that the covering and packing rewrites work
// on: each column with a non-zero coefficient a (times the direction) is
// shifted to the bound that makes its term y >= 0 (the lower bound for
// a > 0, the upper bound, complemented, for a < 0), so the row reads
// sum p_j y_j against h with every weight p_j > 0. A rewrite gives each
// column a new weight and the row a new h; writing it back undoes the shift.
#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_row_tight.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace rowtight {

namespace {

constexpr double kTieTol = 1e-10;  // weights this close sort by entry count

// Weight statistics: extremes and the extremes other than them.
void weight_stats(tight_row *t) {
  t->pmin = 1e300, t->pmax = 0.0;
  for (const tight_col &c : t->c)
    t->pmin = std::min(t->pmin, c.p), t->pmax = std::max(t->pmax, c.p);
  t->p2min = 1e300, t->p2max = 0.0;
  for (const tight_col &c : t->c) {
    if (c.p != t->pmin) t->p2min = std::min(t->p2min, c.p);
    if (c.p != t->pmax) t->p2max = std::max(t->p2max, c.p);
  }
  if (t->p2min == 1e300) t->p2min = t->pmin;
  if (t->p2max == 0.0) t->p2max = t->pmax;
}

}  // namespace

tight_tols tols_of(const predata *pd) {
  return {std::max(1e-6, pd->par.feastol), std::min(pd->par.feastol, 1e-8)};
}

bool tight_setup(const predata *pd, int i, int dir, tight_row *t) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  t->row = i, t->dir = dir, t->eq = lp->rowtype[i] == LPD_ROW_EQ;
  t->h = dir * pd->rhs[i];
  t->c.clear();
  t->nint = t->nunit = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = dir * ar->values[q];
    // Coefficients at or below the zero tolerance count as zero: read as
    // weights they would turn 1e-11 x <= 0 into x <= 0.
    if (std::fabs(a) <= pd->par.ztol || pd->colcnt[j] < 0) continue;
    if (a > 0 ? !lo_fin(pd, j) : !up_fin(pd, j)) return false;
    tight_col c;
    c.j = j, c.comp = a < 0, c.integer = is_int(pd, j), c.p = std::fabs(a);
    c.shift = a > 0 ? pd->lb[j] : pd->ub[j];
    c.range = lo_fin(pd, j) && up_fin(pd, j) ? pd->ub[j] - pd->lb[j] : kInfRange;
    c.w = c.p;
    t->h -= a * c.shift;
    t->nint += c.integer;
    t->nunit += c.integer && c.range == 1.0;
    // One allocation for the row (growing by doubling took three on average).
    if (t->c.capacity() == 0) t->c.reserve(static_cast<size_t>(ar->starts[i + 1] - q));
    t->c.push_back(c);
  }
  if (t->c.empty() || !(t->h > 0)) return false;
  weight_stats(t);
  return true;
}

std::vector<small_rec> sorted_small(const predata *pd, const tight_row &t, double below) {
  std::vector<small_rec> r;
  for (int k = 0; k < static_cast<int>(t.c.size()); ++k)
    if (t.c[k].p < below) r.push_back({k, pd->colcnt[t.c[k].j], t.c[k].p});
  std::stable_sort(r.begin(), r.end(), [](const small_rec &a, const small_rec &b) {
    if (std::fabs(a.w - b.w) > kTieTol) return a.w < b.w;
    return a.len < b.len;
  });
  return r;
}

int tight_write(predata *pd, presize *ps, const tight_row &t, double rhs, double scale) {
  double b = rhs;
  int zeroed = 0;
  for (const tight_col &c : t.c) {
    const double u = c.comp ? -c.w : c.w;
    b += u * c.shift;
    coef_stage_set(pd, ps, t.row, c.j, t.dir * u / scale);
    zeroed += u == 0.0;
  }
  pd->rhs[t.row] = snap_integral(t.dir * b / scale);
  refresh_row(pd, t.row);
  int infeasible = 0, intflag = 0;
  const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, t.row);
  pd->lp->rowclass[t.row] = static_cast<char>(cls);
  if (cls == RCLS_REMOVED) {
    const int d = delete_row(t.row, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "tight");
    if (d < 0) return d;
  }
  return zeroed;
}

bool fix_at_shift(predata *pd, presize *ps, const tight_col &c) {
  if (pd->colcnt[c.j] < 0) return true;
  if (c.comp) set_lb(pd, c.j, pd->ub[c.j]);
  else set_ub(pd, c.j, pd->lb[c.j]);
  mip_mark_rows_j(pd, c.j);
  return remove_fixe_int(pd, &pd->prestate.stack, c.j, ps, 1, "tight") != 0;
}

}  // namespace rowtight
