// Duplicate rows of the MIP presolve: rows over the same columns are
// compared pairwise; proportional rows collapse into one (or prove the
// model infeasible), a pair of opposite proportional inequalities that
// leaves no room becomes one equality, and an inequality that another
// inequality over the same columns implies is deleted.
#pragma once

#include "mip/presolve/presolve_data.h"

// One pass over all live linear rows. Deleting rows pushes nothing (a row
// carries no value of its own). 0 nothing changed, 1 rows deleted or
// turned into equalities, -1 two rows contradict each other. *again is set
// when another pass may find more (rows became equalities).
int mip_dup_row(predata *pd, presize *ps, int *again);
