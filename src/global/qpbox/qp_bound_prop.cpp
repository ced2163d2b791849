// Feasibility verdict of a model by constraint propagation over its bounds.
// The propagation needs an instruction list; a model without one gets it
// built on a private copy, and the box the propagation tightens is thrown
// away, so the model reads the same afterwards (bounds, start point, store).
#include <cstdlib>

#include "env/param_records.h"
#include "global/bnb/gop.h"
#include "global/propagate/propagate.h"
#include "model/model.h"
#include "tarvo.h"
#include "tarvo/global.h"

namespace {

constexpr int kStatusLoaded = 14;

int propagate(ZQmodel *m, int *status) {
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
  FreeBox(box);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQboundPropagation(ZQmodel *model, int *status) {
  if (!model || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  *status = kStatusLoaded;
  if (model->instr) return propagate(model, status);
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model, &rc);
  if (!copy) return rc ? rc : 2001;
  rc = ZQloadData2Inst(copy);
  if (!rc && !copy->instr) rc = ZQERR_INSTRUCT_NOT_LOADED;
  if (!rc) rc = propagate(copy, status);
  ZQdeleteModel(&copy);
  return rc;
}
