// Successive linear programming: the solver's internal entry and the small
// solution-block services it shares with the least-squares fit (elapsed
// time, copies of a solution block into another model's block over their
// common columns and rows, adding up work counters).
#pragma once

#include "foundation/lt_time.h"
#include "model/model.h"

// Seconds since the stamp, at hundredths resolution.
double get_time_used(lt_time start);

// Copies one solution block into another over the common columns and rows
// (point, slacks, duals, reduced costs, basis statuses, objectives,
// statuses, counters), growing the target's arrays when they are too short.
// 0 or 2001.
int load_sol2sol(const ZQsol *from, ZQsol *to, int ncols_from, int ncols_to, int nrows_from,
                 int nrows_to);
int load_mipsol2mipsol(const ZQmipsol *from, ZQmipsol *to, int ncols_from, int ncols_to);
int load_sol2mipsol(const ZQsol *from, ZQmipsol *to, int ncols_from, int ncols_to);

// Adds the work counters (iterations, LP and branch counts) of one block to
// another.
void accum_sol2sol(const ZQsol *from, ZQsol *to);
void accum_mipsol2mipsol(const ZQmipsol *from, ZQmipsol *to);
void accum_sol2mipsol(const ZQsol *from, ZQmipsol *to);

// The successive-LP solve of a loaded model (continuous or mixed-integer);
// the result goes to the model's solution block (sol, or mipsol for a
// mixed-integer model). *status (may be null) receives the status.
int slp_solve(ZQmodel *model, int *status);
