// The two small reductions of the simple stage of the MIP presolve: dual
// fixing of columns whose rows never block the direction their cost
// favours, and the greedy fixing of a model with a single inequality row.
#pragma once

#include "mip/presolve/presolve_data.h"

// Fixes every live column that no row blocks in the direction its cost
// favours (ties at zero cost go down) at the bound in that direction.
// 1 a column was fixed, 0 none, 3 a postsolve push failed, -3 the favoured
// bound of a costed column is infinite (an unbounded direction; whether
// the model has a point at all is not known here).
int simple_dual_fix(predata *pd, presize *ps);


// In a linear model whose only live row is an inequality over integer
// columns with finite lower bounds (and finite upper bounds where the
// column is measured down from it), fixes the columns that the greedy
// knapsack point and the linear bound prove. 1 fixed, 0 nothing, 3 a
// postsolve push failed.
int mip_pre_one_row_knap(predata *pd, presize *ps);
