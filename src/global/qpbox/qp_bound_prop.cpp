// Feasibility verdict of a model by constraint propagation over its bounds.
// The propagation needs an instruction list; a model without one gets it
// built on a private copy. The model reads the same afterwards (bounds,
// start point, store); a caller that wants the tightened bounds asks the
// internal form for them.
#include <algorithm>
#include <cstdlib>

#include "env/param_records.h"
#include "global/bnb/gop.h"
#include "global/propagate/propagate.h"
#include "global/qpbox/qpbox.h"
#include "model/model.h"
#include "tarvo.h"
#include "tarvo/global.h"

namespace {

constexpr int kStatusLoaded = 14;

int propagate(ZQmodel *m, int *status, double *lb, double *ub) {
  Box *box = static_cast<Box *>(std::calloc(1, sizeof(Box)));
  if (!box || AllocBox(box, 1, m->nvars)) {
    FreeBox(box);
    return 2001;
  }
  const double bnd = -1e30;
  int rc = load_a_box(box, m->nvars, nullptr, &bnd, m->lb, m->ub, m->var_start, nullptr, nullptr, nullptr);
  int infeasible = 0;
  if (!rc) {
    const double none = 1e30;
    const double width = m->GOPPam_ ? m->GOPPam_->gop_boxtol : 1e-6;
    rc = cons_prob(m, box, m->objsense == ZQ_MAX ? -1 : 1, &none, &infeasible, 1, width);
  }
  if (infeasible) *status = ZQ_STATUS_INFEASIBLE;
  if (!rc && !infeasible) {
    if (lb) std::copy(box->box_lb, box->box_lb + m->nvars, lb);
    if (ub) std::copy(box->box_ub, box->box_ub + m->nvars, ub);
  }
  FreeBox(box);
  return rc;
}

}  // namespace

int qp_bound_propagation(ZQmodel *model, int *status, double *lb, double *ub) {
  if (!model || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  *status = kStatusLoaded;
  if (model->instr) return propagate(model, status, lb, ub);
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model, &rc);
  if (!copy) return rc ? rc : 2001;
  rc = ZQloadData2Inst(copy);
  if (!rc && !copy->instr) rc = ZQERR_INSTRUCT_NOT_LOADED;
  if (!rc) rc = propagate(copy, status, lb, ub);
  ZQdeleteModel(&copy);
  return rc;
}

extern "C" ZQ_API int ZQboundPropagation(ZQmodel *model, int *status) {
  return qp_bound_propagation(model, status, nullptr, nullptr);
}
