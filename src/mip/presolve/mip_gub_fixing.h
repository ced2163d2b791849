// GUB fixing of the MIP presolve: fixings read off rows whose binaries (or
// their complements) may take the value 1 at most once. When every literal
// of a row that takes exactly one literal also sits in a row that takes at
// most one, the second row's other literals are 0 in every point.
#pragma once

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

struct mip_pre_opts;

// The fixing pass over the GUB rows. 1 when columns were fixed, 0 none,
// 3 a postsolve push failed.
int mip_gub_fixing_simple(predata *pd, presize *ps);

// The stage of the pass loop (binary-row level bit 128 with the simple bit
// 2): the fixing pass, reported as the size-table row "sgs" when it changed
// the model. 0 or 1, or a stop status (3, 4, 5).
int mip_gub_stage(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start);
