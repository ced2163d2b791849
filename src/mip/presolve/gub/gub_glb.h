// GLB and cardinality rows read against the equality GUB sets they touch,
// ahead of the knapsack reduction's grouping: what the two checks borrow
// from the reduction's row view.
#pragma once

#include "mip/presolve/gub/gub_family.h"

namespace kgub {

struct kglb_args {
  int r = -1;                   // the row
  int q0 = 0, nst = 0;          // its first row-wise slot and stored entries
  int *group = nullptr;         // [n] ~k for r's active column at position k, 0 outside
  int *hits = nullptr;          // set hit counts
  const int *touched = nullptr; // touched set list
  int ntouched = 0;
  const gubsets *g = nullptr;
  poststack *st = nullptr;
  const prepar *par = nullptr;
  presize *ps = nullptr;
  int recheck = 0;              // the driver's second look at GLB-marked rows
  int *glb_recheck = nullptr;   // GLB re-check counter or null
  int *zeroed = nullptr;        // set when the row was rewritten
  int *scratch = nullptr;       // int scratch for the edge lists
  int scratch_len = 0;
};

// A GLB row (class 4 or 22). 0 nothing (or the recheck rewrite done, the
// zeroed flag set), 1 members left the row, 2 the row was deleted.
int check_GLB_irow(predata *pd, kglb_args &a);

// A cardinality row (class 1). 0 nothing, 1 the row changed, 2 the row was
// rewritten with an outside member or left as a singleton that the
// singleton-row check took; a status of that check outside 0 .. 2.
int check_invar_irow(predata *pd, kglb_args &a);

}  // namespace kgub
