// The model copy a sub-MIP is solved on. The nested branch and bound loads
// a search record of its own on the model it is given (its MIP state, the
// bounds at load, the rounding of integer bounds), so it cannot share the
// model object of the running search: every neighbourhood is solved on an
// independent copy of the working model as it stands. The copy has its own
// parameters, no solver work areas, no cut pool (the pool's rows are left
// out) and no MIP callback: points reach the host only through the caller's
// incumbent update, in the loaded model's columns.
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

ZQmodel *bnb_copy_prob(ZQmodel *model) {
  if (!model) return nullptr;
  int rc = 0;
  // Pool cuts that count as rows of the model are left out of the copy.
  const bool in_use = cp_cuts_in_use(model) != 0;
  if (in_use) ZQunuseCuts(model);
  ZQmodel *copy = ZQcopyModel(model, &rc);
  // The pool's rows come back for the running search; when they cannot
  // (memory), the copy is not used and the caller reports the failure.
  if (in_use && ZQuseCuts(model) != 0) rc = ZQERR_OUT_OF_MEMORY;
  if (!copy) return nullptr;
  if (rc) {
    ZQdeleteModel(&copy);
    return nullptr;
  }
  copy->cb_mip = nullptr;
  copy->cb_mip_data = nullptr;
  return copy;
}

}  // namespace submip
