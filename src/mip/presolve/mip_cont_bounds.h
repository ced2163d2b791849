// Implied bounds of the continuous columns in the simple stage of the MIP
// presolve (see mip_cont_bounds.cpp).
#pragma once

#include "mip/presolve/presolve_data.h"

// Rounds over the live continuous columns: implied bounds that meet fix
// and remove the column, crossing ones prove infeasibility (-1), and a
// column in a variable-bound or link row keeps a moderate implied bound.
// 0 nothing, 1 changed, 3 a push failed.
int mip_cont_implied_bounds(predata *pd, presize *ps);
