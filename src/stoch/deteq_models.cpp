// The deterministic equivalents as the stochastic data keep them. The
// builders of the equivalents are a layer of their own that is not part of
// the library yet: until it is, a request answers with an equivalent that
// is already attached to the data (the node-wise, scenario-wise or
// chance-constrained one) and with 2009 otherwise, after the same size
// checks of the event tree a build would make. Dropping the equivalents
// also drops the slacks read from them.
#include "stoch/deteq_access.h"
#include "stoch/event_tree.h"
#include "tarvo.h"

namespace {

ZQmodel *&slot(SPEventTree &ev, int type) {
  if (type == SP_DETEQ_IMPLICIT) return ev.deteqImplicit;
  if (type == SP_DETEQ_EXPLICIT) return ev.deteqExplicit;
  return ev.deteqChance;
}

int chosen_type(const SPData &d, int type) {
  if (type != SP_DETEQ_ANY) return type;
  if (d.chance.numSets > 0) return SP_DETEQ_CHANCE;
  return d.core.instruction() ? SP_DETEQ_EXPLICIT : SP_DETEQ_IMPLICIT;
}

}  // namespace

ZQmodel *ZOV_getDeteqModel(SPData *data, int type, int *error) {
  int rc = 0;
  ZQmodel *m = nullptr;
  if (!data) {
    rc = ZQERR_ILLEGAL_NULL_POINTER;
  } else if (type < SP_DETEQ_ANY || type > SP_DETEQ_CHANCE) {
    rc = ZQERR_PARAMETER_OUT_OF_RANGE;
  } else if (!(data->flags & SP_FLAG_TREE_BUILT) && (rc = ZOV_buildEventTree(data))) {
    // the tree's own refusal (too many scenarios, continuous parameters)
  } else {
    m = slot(data->stoc, chosen_type(*data, type));
    if (!m) rc = ZQERR_INFO_NOT_AVAILABLE;
  }
  if (error) *error = rc;
  return m;
}

void sp_drop_equivalents(SPData *data) {
  if (!data) return;
  for (int type : {SP_DETEQ_IMPLICIT, SP_DETEQ_EXPLICIT, SP_DETEQ_CHANCE})
    ZQdeleteModel(&slot(data->stoc, type));
  data->flags &= ~(SP_FLAG_SLACKS_IMPLICIT | SP_FLAG_SLACKS_EXPLICIT);
  data->deteqSlacks.clear();
  data->deteqSlacksAt.clear();
  data->chance.ccSlacks.clear();
}
