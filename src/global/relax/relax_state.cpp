// Life cycle of the convex relaxation's record on a model (relax_state.h).
#include "global/relax/relax_state.h"

#include <new>

#include "global/cuts/inst_cutlist.h"
#include "global/relax/relax_frame.h"
#include "model/model.h"

relax_state *relax_state_get(ZQmodel *model) {
  if (!model) return nullptr;
  // The non-throwing new makes a failed allocation come back as null, which callers must test.
  if (!model->relax_state) model->relax_state = new (std::nothrow) relax_state();
  return model->relax_state;
}

relax_state *relax_state_peek(const ZQmodel *model) { return model ? model->relax_state : nullptr; }

void relax_state_free(ZQmodel *model) {
  if (!model || !model->relax_state) return;
  // The convex-function records and the cut list are raw pointers that deleting the record would
  // not release, so both go first. Clearing the field afterwards makes a second call harmless.
  ZQdeleteConvex_func(model);
  DeleteInstCutlist(&model->relax_state->cutlist);
  delete model->relax_state;
  model->relax_state = nullptr;
}

ZQmodel *relax_root(ZQmodel *model) {
  const relax_state *rs = relax_state_peek(model);
  return rs && rs->root ? rs->root : model;
}
