// Column helpers of the knapsack-GUB row checks: whether a column's rows,
// read with plain column bounds, already imply its lower or upper bound,
// and the elimination of a column that sits in one equality row only and
// whose bounds that row (read against the GUB sets) and the model imply:
// the column and its row leave the model, postsolve record 5 restores the
// column from the row.
#include <cmath>

#include "mip/presolve/gub/gub_fix.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

namespace kgub {

namespace {

constexpr double kMinImplyCoef = 1e-4;  // smaller coefficients imply no bound
constexpr double kMaxImplied = 1e8;     // implied bounds beyond this are not used

bool upper_finite(const predata *pd, int j) {
  const int t = mipred::intpos(pd, j);
  return pd->ub[j] < KG_INF_TEST && (t < 0 || pd->ip->iub[t] <= KG_IINF_UP);
}
bool lower_finite(const predata *pd, int j) {
  const int t = mipred::intpos(pd, j);
  return pd->lb[j] > -KG_INF_TEST && (t < 0 || pd->ip->ilb[t] >= KG_IINF_LO);
}

// Whether every other column of row g is integral with the row's integral
// coefficients, so that x_j = (b - rest) / a is integral.
bool integral_row(predata *pd, const prepar *par, int g, int j, double a) {
  const double q = pd->rhs[g] / a;
  if (std::fabs(q) >= kMaxImplied) return false;
  if (std::fabs(std::trunc(0.5 + std::fabs(q)) - std::fabs(q)) > par->ztol) return false;
  double scale = 1.0;
  int count = 0;
  const int t = test_row_int_data(pd->lp, pd->ip, pd->impint, pd->colcnt, &scale, g, par->ztol,
                                  par->inttol, j, &count);
  if (t == 2) return std::fabs(std::fabs(scale) - std::fabs(a)) < par->ztol;
  if (t == 1) return std::fabs(a) == 1.0 && std::fabs(std::fabs(scale) - 1.0) < par->ztol;
  return false;
}

}  // namespace

void set_is_free(int j, predata *pd, const prepar *par, int *flags) {
  lpdata *lp = pd->lp;
  if (mipred::col_nl(lp, j)) return;
  const bool uf = upper_finite(pd, j), lf = lower_finite(pd, j);
  const double l = pd->lb[j], u = pd->ub[j];
  const lmat *ac = lp->acol;
  for (int q = ac->starts[j]; q < ac->starts[j + 1]; ++q) {
    const int i = ac->indices[q];
    const double a = ac->values[q];
    if (a == 0.0 || !mipred::row_live(lp, i) || mipred::row_nl(lp, i)) continue;
    if (lp->rowflags[i] & ROWF_UNSAFE) mipred::refresh_row(pd, i);
    if (std::fabs(a) <= kMinImplyCoef) continue;
    const int N = lp->row_nnz[i];
    int nmin = lp->row_nmin[i], nmax = lp->row_nmax[i];
    double rmin = lp->row_minres[i], rmax = lp->row_maxres[i];
    if (a > 0) {
      if (uf) rmax += a * u, --nmax;
      if (lf) rmin += a * l, --nmin;
    } else {
      if (uf) rmin += a * u, --nmin;
      if (lf) rmax += a * l, --nmax;
    }
    const double U = (a > 0 ? rmin : rmax) / a, L = (a > 0 ? rmax : rmin) / a;
    const int ucnt = a > 0 ? nmin : nmax, lcnt = a > 0 ? nmax : nmin;
    if (ucnt == N - 1 && U < kMaxImplied && U <= u + par->ztol) *flags |= 4;
    if (lcnt == N - 1 && L > -kMaxImplied && L >= l - par->ztol) *flags |= 2;
  }
}

int eli_j_sing(int j, predata *pd, const prepar *par, poststack *st, presize *ps, int *group,
               int r) {
  lpdata *lp = pd->lp;
  if (mipred::col_nl(lp, j) || pd->colcnt[j] != 1) return 0;
  const lmat *ac = lp->acol;
  int g = -1;
  double a = 0.0;
  for (int q = ac->starts[j]; q < ac->starts[j + 1] && g < 0; ++q)
    if (ac->values[q] != 0.0 && mipred::row_live(lp, ac->indices[q]))
      g = ac->indices[q], a = ac->values[q];
  if (g < 0) return 0;
  if (mipred::is_int(pd, j) && !integral_row(pd, par, g, j, a)) return 0;
  const lmat *ar = lp->arow;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) group[ar->indices[q]] = 0;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt, 1, g,
                             j, ps, 0))
    return KG_NOMEM;
  --ps->nvars, --ps->ncons, --ps->nnzA;
  if (mipred::is_int(pd, j)) {
    --ps->nint;
    if (pd->isbin && pd->isbin[j]) pd->isbin[j] = 0, --ps->nbin;
  }
  if (pd->cost[j] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[j] * pd->rhs[g] / a;
  cgraph_delete_vertex(pd->cg, j, 1);
  pd->colcnt[j] = -1;
  lp->rowflags[g] |= ROWF_REMOVED;
  lp->rowclass[g] = RCLS_REMOVED;
  return 1;
}

}  // namespace kgub
