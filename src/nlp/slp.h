// Successive linear programming: the solver's internal entry. The small
// solution-block services it uses (elapsed time, copies of a solution block
// into another model's block, sums of work counters) come from the global
// search's solution-block transfers.
#pragma once

#include "foundation/lt_time.h"
#include "model/model.h"

// The elapsed-time measure, the copies of a solution block into another
// model's block over their common columns and rows, and the sums of work
// counters are the global search's solution-block services.
#include "global/bnb/gop.h"

// The successive-LP solve of a loaded model (continuous or mixed-integer);
// the result goes to the model's solution block (sol, or mipsol for a
// mixed-integer model). *status (may be null) receives the status.
int slp_solve(ZQmodel *model, int *status);
