// Bounds, costs and right-hand sides for the classification and structure
// passes of the lpdata working record. The passes take the caller's arrays
// where given (presolve and the search keep their own current bounds) and
// otherwise read the model's once, so every pass sees one consistent set.
#include "mip/data/lpdata_classify_internal.h"
#include "tarvo.h"

namespace lpd {

model_arrays read_missing(ZQmodel *model, const lpdata *lp, const double *lb, const double *ub,
                          const double *cost, const double *rhs, bool want_cost, bool want_rhs) {
  model_arrays r;
  r.lb = lb, r.ub = ub, r.cost = cost, r.rhs = rhs;
  const bool need_b = !lb || !ub, need_c = want_cost && !cost, need_r = want_rhs && !rhs;
  if (!need_b && !need_c && !need_r) return r;
  if (!model) model = lp->model;
  if (!model) {
    r.ok = false;
    return r;
  }
  if (need_b) r.own_lb.assign(lp->n + 1, 0.0), r.own_ub.assign(lp->n + 1, 0.0);
  if (need_c) r.own_cost.assign(lp->n + 1, 0.0);
  if (need_r) r.own_rhs.assign(lp->m + 1, 0.0);
  if (ZQgetLPData(model, nullptr, nullptr, need_c ? r.own_cost.data() : nullptr,
                  need_r ? r.own_rhs.data() : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  need_b ? r.own_lb.data() : nullptr, need_b ? r.own_ub.data() : nullptr)) {
    r.ok = false;
    return r;
  }
  if (need_b) r.lb = r.own_lb.data(), r.ub = r.own_ub.data();
  if (need_c) r.cost = r.own_cost.data();
  if (need_r) r.rhs = r.own_rhs.data();
  return r;
}

}  // namespace lpd
