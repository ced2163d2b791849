// Nonlinear rows made linear once their nonlinear columns are all fixed
// (see mip_nl_rows.cpp).
#pragma once

#include "mip/presolve/presolve_data.h"

// Evaluates every live evaluator-valued row whose nonlinear columns are all
// removed at their fixed values, moves the value into its side and clears
// its nonlinear marks. A row whose evaluation fails stays nonlinear.
// 1 when a row changed, else 0.
int mip_linearize_fixed_nl_rows(predata *pd);
