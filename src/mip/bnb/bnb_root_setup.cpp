// Search set-up after the first root relaxation. Of the root set-up this
// file holds what plain branch and bound uses: the objective unit (when every
// costed free column is integer, every integer-feasible objective lies on a
// grid of step U above a constant, so a new incumbent must improve by almost
// U and the cutoff can be taken that much lower) and the cutoff-objective
// rule. Row classification, structure marks, branching priorities and the
// rounding rows come with the bound tightening and heuristics that read them.
#include <cmath>
#include <vector>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_internal.h"
#include "model/model.h"

namespace {

// Costs of the costed free columns; false when one of them is continuous.
bool costed_free_columns(const bnbdata *bnb, std::vector<double> &mags, double &mn, double &mx) {
  const ZQmodel *m = bnb->model;
  mn = BNB_INF, mx = -BNB_INF;
  for (int j = 0; j < m->nvars; ++j) {
    const double c = m->cost ? m->cost[j] : 0.0;
    const int k = bnb->ip.intmap[j];
    const bool fixed = k >= 0 ? bnb->ip.ilb[k] == bnb->ip.iub[k] : bnb->lb[j] == bnb->ub[j];
    if (fixed || std::fabs(c) <= bnb->zero_tol) continue;
    if (k < 0) return false;
    mags.push_back(std::fabs(c));
    mn = std::fmin(mn, c), mx = std::fmax(mx, c);
  }
  return true;
}

// The unit U of the objective grid (0 when unknown).
double objective_unit(const std::vector<double> &mags, double mn, double mx) {
  if (mags.empty()) return 0.0;
  if (mags.size() == 1) return mags[0];
  const double M = std::fmax(std::fabs(mn), std::fabs(mx));
  double s = 1;
  while (M > 1e8 * s && s < 1e5) s *= 10;
  double g = zqgcdf(mags[0] / s, mags[1] / s, 1e-7);
  for (size_t t = 2; t < mags.size() && g > 0; ++t) g = zqgcdf(g, mags[t] / s, 1e-7);
  return s * g;
}

}  // namespace

int bnb_init_solve(bnbdata *bnb) {
  bnb->obj_step_cut = 0;
  if (!bnb->lp.is_nonlinear && bnb->ip.intmap && bnb->lb) {
    std::vector<double> mags;
    double mn, mx;
    if (costed_free_columns(bnb, mags, mn, mx)) {
      const double U = std::fmax(objective_unit(mags, mn, mx), 0.0);
      const double t = std::fmax(bnb->inttol, 0.001);
      bnb->obj_unit = U;
      bnb->obj_step_cut = U < 100 ? std::fmax(0.0, U - t) : std::fmax(0.0, U - t * U);
    }
  }
  if (bnb->usecutoffobj > 0) bnb->cutoff = std::fmin(bnb->cutoff, bnb->cutoffobj * bnb_sense(bnb));
  return 0;
}
