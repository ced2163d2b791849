// The basis statuses of cut rows when cuts leave the pool.
//
// Inside a search the solution block keeps, after the model's m rows, one row
// status per pooled cut (the leading `basis_cuts` of them are known). When
// cuts are deleted the statuses of the cuts that stay move down with them, so
// the next solve with the cuts in use starts from the basis it left. A
// deleted cut whose slack was basic simply takes its basic entry along; a
// deleted cut whose slack was nonbasic (a binding row) leaves one basic entry
// too many: one basic structural of that cut's terms becomes nonbasic at the
// bound it lies nearest to, so the basis stays square and the loader has
// nothing to repair.
#include <cmath>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool_internal.h"

namespace {

constexpr double kInf = 1e30;  // bounds at or beyond this are infinite

// Nonbasic status of column j at the bound nearest to x (free: at zero).
int nearest_bound_status(const ZQmodel *model, int j, double x) {
  const double lb = model->lb[j], ub = model->ub[j];
  const bool lo = lb > -kInf, up = ub < kInf;
  if (lo && up) return x - lb <= ub - x ? ZQ_BASTYPE_ATLO : ZQ_BASTYPE_ATUP;
  if (lo) return ZQ_BASTYPE_ATLO;
  if (up) return ZQ_BASTYPE_ATUP;
  return ZQ_BASTYPE_FNUL;
}

// Distance of x to the nearest finite bound of column j (1e30 when free).
double bound_distance(const ZQmodel *model, int j, double x) {
  double d = kInf;
  if (model->lb[j] > -kInf) d = std::fabs(x - model->lb[j]);
  if (model->ub[j] < kInf) d = std::fmin(d, std::fabs(model->ub[j] - x));
  return d;
}

// Makes one basic column of cut i nonbasic: the one lying nearest to a
// bound, so the point moves least. False when the cut has no basic column.
bool demote_one_column(ZQmodel *model, const cutpool *p, int i) {
  ZQsol *s = model->sol;
  const lmat *a = p->rows;
  int best = -1;
  double best_d = 0;
  for (int t = a->starts[i]; t < a->starts[i + 1]; ++t) {
    const int j = a->indices[t];
    if (a->values[t] == 0.0 || j < 0 || j >= model->nvars || s->cbas[j] < 0) continue;
    const double x = s->x ? s->x[j] : 0.0;
    const double d = bound_distance(model, j, x);
    if (best < 0 || d < best_d) best = j, best_d = d;
  }
  if (best < 0) return false;
  s->cbas[best] = nearest_bound_status(model, best, s->x ? s->x[best] : 0.0);
  return true;
}

}  // namespace

int cp_shrink_cut_statuses(ZQmodel *model, const cutpool *p) {
  ZQsol *s = model->sol;
  const int known = p->basis_cuts;
  const int m = model->ncons - (model->mip->cuts_in_use ? p->ncuts : 0);
  if (known <= 0 || !cp_have_basis(model) || !s->rbas || !s->cbas || s->ncols < model->nvars ||
      s->nrows_alloc < m + known)
    return -1;
  int kept = 0;
  for (int i = 0; i < known; ++i) {
    const int st = s->rbas[m + i];
    if (p->sense[i] != 'N') {
      s->rbas[m + kept++] = st;
      continue;
    }
    if (st < 0) demote_one_column(model, p, i);
  }
  return kept;
}
