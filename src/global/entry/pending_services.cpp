// Stand-in for the service of the global search that another part of the
// library has not built yet: the box branch and bound reached through the
// block path. It answers "not supported" (2029), which the entry reports for
// models that only the box search can solve.
#include "global/entry/entry.h"

namespace {

int no_block_search(ZQmodel *, int *) { return kGopPathNotApplicable; }

const gop_pending_services kPending = {no_block_search};

const gop_pending_services *replaced = nullptr;

}  // namespace

const gop_pending_services &gop_pending() { return replaced ? *replaced : kPending; }

void gop_pending_replace(const gop_pending_services *services) { replaced = services; }
