// Applying one integer bound change at the root: through the tree's bound
// appliers, so the integer bounds, the row activity bounds, the count of
// fixed integer columns and the working model change together.
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

namespace tight {

void root_set_ilb(bnbdata *b, int k, int v) {
  if (v <= b->ip.ilb[k]) return;
  modification m{};
  m.kind = MOD_INT_LB;
  m.index = b->ip.intlist[k];
  m.old_value = b->ip.ilb[k];
  m.new_value = v;
  int infeasible = 0;
  lowerbound_apply(&m, b, 0, 0, &infeasible);
}

void root_set_iub(bnbdata *b, int k, int v) {
  if (v >= b->ip.iub[k]) return;
  modification m{};
  m.kind = MOD_INT_UB;
  m.index = b->ip.intlist[k];
  m.old_value = b->ip.iub[k];
  m.new_value = v;
  int infeasible = 0;
  upperbound_apply(&m, b, 0, 0, &infeasible);
}

}  // namespace tight
