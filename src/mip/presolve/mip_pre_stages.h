// Stages of the MIP presolve pass loop shared by its first-call stages
// (mip_pre_init.cpp) and its sweeps (mip_pre_loop.cpp).
#pragma once

#include <vector>

#include "foundation/lt_time.h"
#include "mip/presolve/mip_bound_drivers.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

// Reclassification of all rows, which also fixes the columns whose bounds
// met. Pass status: 1 when columns were fixed.
int mip_class_stage(predata *pd, presize *ps, std::vector<int> &colwork);

// The full bound tightening (mip_bound_drivers.h): implied bounds over the
// continuous and integer columns, integer ones kept, continuous ones kept
// where they matter, columns whose bounds met removed; bt carries the
// given-back marks from run to run (may be null). Pass status.
int mip_bound_stage(predata *pd, presize *ps, std::vector<double> &work, bt_state *bt);

// The stages the first call of the pass loop runs once before its sweeps
// (level bit 2): row and column passes ("sp1"), a bound tightening of the
// integer and the continuous columns ("spb"), the row and column passes
// again, and dual fixing alternating with the row pass (bit 32, "spd").
// 0, or a stop status (3, 4, 5, -1, -2, -3); *changed is set when the
// model changed.
int mip_pre_loop_init(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                      int *changed, bt_state *bt);
