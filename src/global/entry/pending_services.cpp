// Stand-ins for the services of the global search that other parts of the
// library have not built yet: the box branch and bound reached through the
// block path, the linearizable path and the
// instruction rewrites of the derived model. Each answers "not supported"
// (2029), which the entry reports for models that only those services can
// solve; the rewrites leave the model as it is.
#include "global/entry/entry.h"

namespace {

int no_block_search(ZQmodel *, int *) { return kGopPathNotApplicable; }
// Without linearization no model is found linear: the dispatch goes on.
int no_linearization(ZQmodel *, int *, FILE *, int) { return kGopNotLinear; }
int no_rewrites(ZQmodel *) { return 0; }

const gop_pending_services kPending = {no_block_search, no_linearization, no_rewrites};

const gop_pending_services *replaced = nullptr;

}  // namespace

const gop_pending_services &gop_pending() { return replaced ? *replaced : kPending; }

void gop_pending_replace(const gop_pending_services *services) { replaced = services; }
