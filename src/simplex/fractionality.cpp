// Fractional basic integer columns of a simplex solution: the plain count
// over the model's integer columns, and the sorted list over the integer
// columns of a running MIP search.
#include <cmath>
#include <vector>

#include "env/subsystem_hooks.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "simplex/glp.h"

namespace {

struct tols {
  double abs, rel;
};

// Without a model or its parameter block the tolerances fall back to 1e-6 absolute and 8e-6
// relative.
tols model_tols(const glp *g) {
  const ZQmodel *md = g->model;
  if (md && md->BandBPam_) return {md->BandBPam_->mip_inttol, md->BandBPam_->mip_relinttol};
  return {1e-6, 8e-6};
}

// The square of the absolute tolerance, held within 1e-16 and 1e-10: 1e-6 gives 1e-12, while 1e-4
// would give 1e-8 and is cut to 1e-10.
double strict_tol(double abstol) { return std::fmax(1e-16, std::fmin(1e-10, abstol * abstol)); }

// Values beyond the limit count as integral. Truncation is toward zero, so 2.9 and -2.9 both give
// 0.9; callers fold this with min(f, 1 - f) to 0.1.
double frac_part(double v, double limit, bool inclusive) {
  double a = std::fabs(v);
  if (inclusive ? a >= limit : a > limit) return 0;
  return std::fabs(v - std::trunc(v));
}

// Distance measure of a non-fixed column: 0.5 outside its bounds.
double free_frac(double v, double l, double u, tols t) {
  // The bound test is relative and never tighter than 1e-5: with u = 1 and that tolerance, v must
  // exceed 1.00002 to count as outside. The 0.5 returned then is the largest distance the callers'
  // folding can yield.
  double tol = std::fmax(std::fmax(t.abs, 1e-5), t.rel);
  if (v < l - (std::fabs(l) + 1) * tol || v > u + (std::fabs(u) + 1) * tol) return 0.5;
  return frac_part(v, 2147483646, false);
}

bool has_flag(const spx_mip_ints *mi, int j, int bit) {
  return mi && mi->flags && (mi->flags[j] & bit);
}

}  // namespace

// A status from 0 to m - 1 is the row holding the basic value; negative ones place the column at a
// bound or at zero.
double spx_column_value(const glp *g, int j) {
  int s = g->cbas[j];
  if (s == -4 || s == -2) return g->cub[j];
  if (s == -1) return g->clb[j];
  if (s == -3 || s >= g->m) return 0;
  double v = g->xbar[s];
  if (g->addlb && g->clb[j] > -g->inf) v += g->clb[j];
  return v;
}

int zqi_is_frac(glp *g, int j) {
  spx_mip_ints mi{};
  bool have = g->model && g->model->mip->bnb && subsystem_hooks.bnb_ints;
  if (have) mi = subsystem_hooks.bnb_ints(g->model->mip->bnb);
  tols t = have ? tols{mi.abstol, mi.reltol} : model_tols(g);
  double v = spx_column_value(g, j);
  double f = g->clb[j] != g->cub[j] ? free_frac(v, g->clb[j], g->cub[j], t)
                                    : frac_part(v, 2147483646, true);
  double d = std::fmin(f, 1 - f);
  // The divisor is at least 1, so the relative test can decide only when its tolerance is below
  // the absolute one.
  bool integral = d <= t.abs && d / (std::fabs(v) + 1) <= t.rel;
  if (integral && have && has_flag(&mi, j, 0x800)) integral = d <= strict_tol(t.abs);
  return integral ? 0 : 1;
}

int zqi_count_frac(glp *g) {
  if (!g->intidx) return 0;
  const char *vt = g->model ? g->model->vartype : nullptr;
  int nmod = g->model ? g->model->nvars : g->n;
  int cnt = 0;
  for (int p = 0; p < g->m; ++p) {
    int j = g->rbas[p];
    // Slacks, numbered from n up, and columns the model has no type for are passed over.
    if (j < 0 || j >= g->n || j >= nmod || !vt || vt[j] == 'C') continue;
    cnt += zqi_is_frac(g, j);
  }
  return cnt;
}

// The list needs room for mi->n entries. The return value counts fractional plus nearly integral
// columns, which come first; fixed columns enter only nfixvio.
int zqi_vio_list_basis_b(glp *g, const spx_mip_ints *mi, int *list, double abstol, double reltol,
                         int *nnear, int *nintegral, int *nfixvio) {
  tols t{abstol, reltol};
  double strict = strict_tol(abstol);
  int fixvio = 0;
  std::vector<int> fracs, nears, integs;
  for (int i = 0; i < mi->n; ++i) {
    int j = mi->cols[i];
    if (j < 0 || j >= g->n || g->cbas[j] < 0) continue;
    double v = spx_column_value(g, j), l = g->clb[j], u = g->cub[j];
    // Value and bounds are taken out of scaling together, so the tolerances and levels below apply
    // in the model's own units.
    if (g->scale && g->cscal) {
      v *= g->cscal[j];
      l *= g->cscal[j];
      u *= g->cscal[j];
    }
    bool strict_col = has_flag(mi, j, 0x800);
    double f;
    if (l != u) {
      f = free_frac(v, l, u, t);
      if (mi->level && mi->flags && !(mi->flags[j] & 0x2000)) {
        // Levels go by list position, flags by column. With L = 4, v = 3 gives 0.25, and v = 0
        // gives 1, which folds to 0 and passes as integral.
        int L = mi->level[i];
        if (L > 1 && v < L) f = (L - v) / L;
      }
    } else {
      f = frac_part(v, 2147483646, true);
    }
    double d = std::fmin(f, 1 - f), D = d / (std::fabs(v) + 1);
    bool integral = d <= abstol && D <= reltol && (!strict_col || d <= strict);
    if (l == u) {
      if (!integral) ++fixvio;
      continue;
    }
    // Failing columns are still nearly integral if either widened test holds: at reltol 8e-6, v =
    // 999.95 has d = 0.05 but D about 5e-5, under the 1e-4 cap. Strict columns must also meet the
    // strict limit.
    if (integral)
      integs.push_back(j);
    else if ((d <= std::fmin(100 * abstol, 1e-4) || D <= std::fmin(100 * reltol, 1e-4)) &&
             (!strict_col || d <= strict))
      nears.push_back(j);
    else
      fracs.push_back(j);
  }
  // The list reads: fractional columns in list order, then the nearly
  // integral ones and then the integral ones, both in reverse list order.
  int k = 0;
  for (int j : fracs) list[k++] = j;
  for (auto it = nears.rbegin(); it != nears.rend(); ++it) list[k++] = *it;
  for (auto it = integs.rbegin(); it != integs.rend(); ++it) list[k++] = *it;
  int near = static_cast<int>(nears.size()), integ = static_cast<int>(integs.size());
  int front = static_cast<int>(fracs.size());
  if (nnear) *nnear = near;
  if (nintegral) *nintegral = integ;
  if (nfixvio) *nfixvio = fixvio;
  int result = front + near;
  if (g->prtfg > 200)
    ZQlogmod(g->model, g->prtfg, "\nNumber of frac. basics: %d (%d)", result, mi->n);
  return result;
}

int zqi_count_frac_b(glp *g) {
  svec *out = g->svec_n4;
  if (!g->model || !g->model->mip->bnb || !subsystem_hooks.bnb_ints) {
    if (out) out->nnz = 0;
    return 0;
  }
  spx_mip_ints mi = subsystem_hooks.bnb_ints(g->model->mip->bnb);
  std::vector<int> list(mi.n > 0 ? mi.n : 1);
  int r =
      zqi_vio_list_basis_b(g, &mi, list.data(), mi.abstol, mi.reltol, nullptr, nullptr, nullptr);
  // The copy stops at the n + 1 entries of the work vector; nnz then covers just the fractional
  // and nearly integral front of the list.
  for (int k = 0; k < mi.n && k < g->n + 1; ++k) out->ind[k] = list[k];
  out->nnz = r;
  return r;
}

void f_set_vio_list(int *list, int pos, int value) { list[pos] = value; }
int f_get_vio_list(const int *list, int pos) { return list[pos]; }
