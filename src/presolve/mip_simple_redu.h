// Simple dual fixing of the MIP presolve: columns whose rows never block
// the direction their cost favours go to the bound in that direction.
#pragma once

#include "presolve/presolve_data.h"

// Fixes every live column that no row blocks in the direction its cost
// favours (ties at zero cost go down) at the bound in that direction.
// 1 a column was fixed, 0 none, 3 a postsolve push failed, -3 the favoured
// bound of a costed column is infinite (an unbounded direction; whether
// the model has a point at all is not known here).
int simple_dual_fix(predata *pd, presize *ps);

