// The model copy a sub-MIP is solved on. The nested branch and bound loads
// a search record of its own on the model it is given (its MIP state, the
// bounds at load, the rounding of integer bounds), so it cannot share the
// model object of the running search: every neighbourhood is solved on an
// independent copy of the working model as it stands: pool cuts that the
// model counts as rows are ordinary rows of the copy (inactive ones free
// rows), and the engine adds the pool's other active cuts as rows, so the
// child sees the cuts without a pool of its own. The copy has
// its own parameters, no solver work areas, no MIP callback (points reach
// the host only through the caller's incumbent update, in the loaded
// model's columns) and no log callback. The working model itself is only
// read.
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

ZQmodel *bnb_copy_prob(ZQmodel *model) {
  if (!model) return nullptr;
  int rc = 0;
  ZQmodel *copy = ZQcopyModel(model, &rc);
  if (!copy) return nullptr;
  if (rc) {
    ZQdeleteModel(&copy);
    return nullptr;
  }
  copy->cb_mip = nullptr;
  copy->cb_mip_data = nullptr;
  // A sub-MIP is silent: its lines would read as the running search's own.
  copy->cb_log = nullptr;
  copy->cb_log_data = nullptr;
  return copy;
}

}  // namespace submip
