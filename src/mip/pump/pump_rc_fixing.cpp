// Reduced-cost fixing inside a pump run. A new incumbent lowers the cutoff,
// so the root's reduced costs may now fix integer columns for the whole
// search; the pump runs that fixing with the model objective in place. The
// run's arrays are kept by integer position, so the integer list keeps its
// positions while the pump runs (the caller freezes it): a fixed column
// stays in the list with equal integer bounds, which every pump step skips.
// The stored points of the run then drop the entries the fixing made
// redundant, so the cycle test still recognises them.
#include "mip/pump/pump_internal.h"
#include "mip/tighten/tighten.h"

namespace {

constexpr int kRootFixingLevel = 1;  // fixing level: fix, then tighten bounds once

}  // namespace

bool pump_freeze_positions(bnbdata *bnb, int *was) {
  tight_state *t = tight_get(bnb);
  if (!t) return false;
  *was = t->int_list_frozen;
  tight_freeze_int_list(bnb, 1);
  return true;
}

void pump_thaw_positions(bnbdata *bnb, int was) { tight_freeze_int_list(bnb, was); }

int run_rc_fixing(bnbdata *bnb, store_sols *pool, double *c) {
  const tight_state *t = tight_get(bnb);
  if (!t || !t->int_list_frozen) return 0;  // positions could move under the run
  int result = 0;
  {
    objective_swap swap(bnb, c);
    int fathomed = 0;
    result = bnb_rec_cost_fixing_ini(bnb, kRootFixingLevel, &fathomed);
  }
  if (result > 0 && pool) store_sols_follow_fixings(bnb, pool);
  return result;
}
