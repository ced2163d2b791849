// Duplicate columns of the MIP presolve: two columns whose coefficients are
// proportional in every row, a = r b, with costs in the same ratio, act on
// the model only through r x_a + x_b; they merge into one column holding
// that sum (record 8), whose value a replay splits back within both
// columns' bounds.
#pragma once

#include "mip/presolve/presolve_data.h"

// One pass over the live linear columns. Continuous pairs merge for any
// ratio; integer pairs only for the ratio 1 with finite bounds (the sum of
// two integers is an integer and splits back into two). In the first run
// (runs_before 0) integer pairs on the same rows that do not merge are
// checked for dominance. 1 when columns merged, were fixed or had a bound
// cut, 0 none, 3 a postsolve push failed.
int mip_dup_col(predata *pd, presize *ps, int runs_before = 0);
